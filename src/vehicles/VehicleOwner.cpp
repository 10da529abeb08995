#include "VehicleOwner.h"

#include "DbConnection.h"
#include "DbRecordset.h"
#include "ExportLine.h"
#include "NumberForms.h"
#include "UserInteraction.h"

namespace morv {

namespace {
const QString ownerLookupText =
    QStringLiteral("SELECT TOP 1 AdreAddrId FROM Adress WHERE CreateBy='/");
// Where the marker stands on more than one address, the owner is the lowest of them on every
// database, not the one the plan happens to meet first.
const QString ownerLookupEnd = QStringLiteral("/' ORDER BY AdreAddrId");
const QString duplicateLookupText = QStringLiteral("SELECT * FROM Fahrzeuge WHERE CreateBy=");
// The vehicle imported before is the lowest of the rows its marker stands on, as a set of lines
// finds it.
const QString duplicateLookupEnd = QStringLiteral(" ORDER BY FahrFahrzeugID");
const QString ownerMissingText =
    QStringLiteral("AdressID wurde nicht in Datenbank gefunden, Fahrzeug ");
const QString ownerMissingEnd = QStringLiteral(" wird nicht Importiert...!");
const QString importedBeforeText = QStringLiteral("Fahrzeug ");
const QString importedBeforeEnd = QStringLiteral(" wurde schon importiert...");
const QString importText = QStringLiteral("Importiere Fahrzeug ");
// Wide enough for any marker; a varchar placeholder keeps SQL Server's lookup a seek.
constexpr int markerParameterWidth = 8000;
} // namespace

QString ownerMissingLogLine(const QString& marker)
{
    return ownerMissingText + marker + ownerMissingEnd;
}

QString importedBeforeLogLine(const QString& marker)
{
    return importedBeforeText + marker + importedBeforeEnd;
}

QString vehicleImportLogLine(const QString& marker)
{
    return importText + marker;
}

QString vehicleMarker(const QStringList& fields)
{
    // Made for every vehicle line, in one piece.
    QString marker;
    marker.reserve(fields.at(0).size() + fields.at(1).size() + fields.at(4).size() + 4);
    marker += u'/';
    marker += fields.at(0);
    marker += u'/';
    marker += fields.at(1);
    marker += u'/';
    marker += fields.at(4);
    marker += u'/';
    return marker;
}

VehicleIdentity settleVehicleIdentity(const QStringList& fields, VehicleLineContext& line)
{
    VehicleIdentity identity;
    const std::optional<qint32> ownerKey = convertKey(fields.at(0));
    if (!ownerKey) {
        line.interaction.beep();
        identity.outcome = VehicleOutcome::OwnerKeyNotNumeric;
        return identity;
    }
    DbConnection& db = line.rows.connection;
    identity.owner =
        db.openRecordset(ownerLookupText + formatZero(*ownerKey) + ownerLookupEnd, 2, 0, 3);
    identity.marker = vehicleMarker(fields);
    if (identity.owner->isEof()) {
        line.writeLog(ownerMissingLogLine(identity.marker));
        identity.outcome = VehicleOutcome::OwnerNotFound;
        return identity;
    }
    // The marker holds export text: it travels as a bound value, never inside the statement.
    identity.vehicle = db.openRecordset(
        duplicateLookupText + db.backend().textParameter(markerParameterWidth) + duplicateLookupEnd,
        QVariantList{identity.marker});
    if (!identity.vehicle->isEof()) {
        line.writeLog(importedBeforeLogLine(identity.marker));
        identity.outcome = VehicleOutcome::AlreadyImported;
        return identity;
    }
    line.writeLog(vehicleImportLogLine(identity.marker));
    identity.outcome = VehicleOutcome::Imported;
    return identity;
}

} // namespace morv
