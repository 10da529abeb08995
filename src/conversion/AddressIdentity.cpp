#include "AddressIdentity.h"

#include "DbConnection.h"
#include "DbRecordset.h"
#include "Failure.h"
#include "IdGenerator.h"
#include "NumberForms.h"
#include "RecordStamps.h"

#include <QIODevice>

namespace morv {

namespace {
const QString keyLookupText = QStringLiteral("SELECT TOP 1 * FROM Adress WHERE AdreAddrId=");
const QString markerLookupText = QStringLiteral("SELECT TOP 1 * FROM Adress WHERE CreateBy='/");
// Where the marker stands on more than one address, the lowest of them, as the owner lookup of a
// vehicle takes it, not the one the plan happens to meet first.
const QString markerLookupEnd = QStringLiteral("/' ORDER BY AdreAddrId");
const QString convertedBeforeText = QStringLiteral("- Diese Adresse mit der ID: ");
const QString convertedBeforeEnd = QStringLiteral(" wurde bereits konvertiert...");
const QString takenText = QStringLiteral("- Eine Adresse mit der ID");
const QString takenEnd = QStringLiteral(" gibt es schon in der Ziel-Datenbank");
const QString newKeyText = QStringLiteral("- Es wurde für diese Adresse die neue ID");
const QString newKeyEnd = QStringLiteral(" vergeben");
const QString importText = QStringLiteral("Konvertiert wird Adresse mit ID");
const QString keyColumn = QStringLiteral("AdreAddrId");

// The address a line converted before stands under, for the report: the one under its export
// key where that carries the marker (the key lookup's row, compared as a set of lines compares
// it), else the lowest that carries it.
qint32 convertedBeforeKey(qint32 exportKey, DbRecordset& keyLookup, DbRecordset& markerLookup)
{
    if (keyLookup.fields()[QStringLiteral("CreateBy")].value().toString() ==
        addressMarker(exportKey))
        return exportKey;
    return markerLookup.fields()[keyColumn].value().toInt();
}
} // namespace

QString convertedBeforeLogLine(qint32 exportKey)
{
    return convertedBeforeText + withSignPosition(exportKey) + convertedBeforeEnd;
}

QString keyTakenLogLine(qint32 exportKey)
{
    return takenText + withSignPosition(exportKey) + takenEnd;
}

QString newKeyLogLine(qint32 addressKey)
{
    return newKeyText + withSignPosition(addressKey) + newKeyEnd;
}

QString importLogLine(qint32 addressKey)
{
    return importText + withSignPosition(addressKey);
}

AddressIdentity settleAddressIdentity(qint32 exportKey, int pass, const QByteArray& fixedLine,
                                      QIODevice* deferralFile, const RowContext& context,
                                      const std::function<void(const QString&)>& writeLog)
{
    AddressIdentity identity;
    // Within a batch the key is looked up under the table's lock (on a server: from here to
    // the commit), so no other client takes it before this line's insert. A line that only
    // looks up runs outside a batch and locks nothing.
    context.connection.lockForWriting(QStringLiteral("Adress"));
    identity.keyLookup =
        context.connection.openRecordset(keyLookupText + withSignPosition(exportKey), 2, 0, 3);
    if (identity.keyLookup->isEof()) {
        identity.outcome = IdentityOutcome::Import;
        identity.addressKey = exportKey;
    } else {
        // The key is taken: by this program's own earlier run, or by another Orb address.
        identity.markerLookup = context.connection.openRecordset(
            markerLookupText + formatZero(exportKey) + markerLookupEnd, 2, 0, 3);
        if (!identity.markerLookup->isEof()) {
            writeLog(convertedBeforeLogLine(exportKey));
            identity.outcome = IdentityOutcome::Skip;
            identity.addressKey =
                convertedBeforeKey(exportKey, *identity.keyLookup, *identity.markerLookup);
            return identity;
        }
        if (pass == 0) {
            const QByteArray line = fixedLine + "\r\n";
            if (!deferralFile || deferralFile->write(line) != line.size()) {
                throw Failure(FailureNumber::FileAccess,
                              QStringLiteral("Die Datei addrtemp konnte nicht geschrieben werden"));
            }
            identity.outcome = IdentityOutcome::Deferred;
            return identity;
        }
        writeLog(keyTakenLogLine(exportKey));
        identity.addressKey = context.ids.newId(context.connection, QStringLiteral("Adress"),
                                                QStringLiteral("AdreAddrId"), 0, 0);
        writeLog(newKeyLogLine(identity.addressKey));
        identity.outcome = IdentityOutcome::Import;
    }
    if (pass == 0)
        writeLog(importLogLine(identity.addressKey));
    return identity;
}

} // namespace morv
