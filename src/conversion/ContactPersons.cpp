#include "ContactPersons.h"

#include "AddressFreeFields.h"
#include "DbConnection.h"
#include "DbRecordset.h"
#include "RecordStamps.h"

namespace morv {

namespace {
// Opened only to reach the table; the new row is added whatever it holds.
const QString tableText = QStringLiteral("SELECT TOP 1 * FROM Ansprechpartner");
const QString table = QStringLiteral("Ansprechpartner");
const QString greetingHerr = QStringLiteral("Sehr geehrter Herr ");
const QString greetingFrau = QStringLiteral("Sehr geehrte Frau ");
const QString greetingNeutral = QStringLiteral("Sehr geehrte Damen und Herren");

void setFlags(DbFields& f, const char* column)
{
    f[QString::fromLatin1(column)].setValue(int16Value(0));
}
} // namespace

QString letterGreeting(const QString& salutation, const QString& surname)
{
    const QString head = salutation.left(4).toUpper();
    if (head == QLatin1String("HERR"))
        return greetingHerr + surname;
    if (head == QLatin1String("FRAU"))
        return greetingFrau + surname;
    return greetingNeutral;
}

void writeContactPersons(const QStringList& fields, qint32 addressKey, qint32 exportKey,
                         const RowContext& context)
{
    const QString marker = addressMarker(exportKey);
    {
        const auto row = context.connection.openRecordset(tableText, 2, 0, 3);
        DbFields& f = row->fields();
        row->addNew();
        f[QStringLiteral("AnspAddrId")].setValue(int32Value(addressKey));
        f[QStringLiteral("AnspContactID")].setValue(int16Value(1));
        f[QStringLiteral("AnspAnrede")].setValue(fields.at(4));
        f[QStringLiteral("AnspBriefanrede")].setValue(letterGreeting(fields.at(4), fields.at(6)));
        f[QStringLiteral("AnspName")].setValue(fields.at(6));
        f[QStringLiteral("AnspVorname")].setValue(fields.at(5));
        f[QStringLiteral("AnspZusatztext")].setValue(fields.at(7));
        f[QStringLiteral("AnspTelPrivat")].setValue(fields.at(13));
        f[QStringLiteral("AnspTelGesch")].setValue(fields.at(12));
        f[QStringLiteral("AnspFax")].setValue(fields.at(14));
        setFlags(f, "AnspVIP");
        stampNewRow(*row, table, marker, context);
        setFlags(f, "AnspDied");
        setFlags(f, "AnspManPostGen");
        row->update();
    }
    writeAddressFreeFields(addressKey, 1, exportKey, context);

    if (fields.at(11).isEmpty())
        return;
    {
        const auto row = context.connection.openRecordset(tableText, 2, 0, 3);
        DbFields& f = row->fields();
        row->addNew();
        f[QStringLiteral("AnspAddrId")].setValue(int32Value(addressKey));
        f[QStringLiteral("AnspContactID")].setValue(int16Value(2));
        // The second person shares the salutation field; it gets no greeting of its own.
        f[QStringLiteral("AnspAnrede")].setValue(fields.at(4));
        f[QStringLiteral("AnspName")].setValue(fields.at(11));
        setFlags(f, "AnspVIP");
        stampNewRow(*row, table, marker, context);
        setFlags(f, "AnspDied");
        setFlags(f, "AnspManPostGen");
        row->update();
    }
    writeAddressFreeFields(addressKey, 2, exportKey, context);
}

} // namespace morv
