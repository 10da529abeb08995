#include "VehicleRows.h"

#include "Clock.h"
#include "DbConnection.h"
#include "DbRecordset.h"
#include "IdGenerator.h"
#include "RecordStamps.h"

namespace morv {

namespace {
// Each opened only to reach its table; the new row is added whatever it holds.
const QString linkTableText = QStringLiteral("SELECT TOP 1 * FROM Fahrzeuge_und_Personen");
const QString odometerTableText = QStringLiteral("SELECT  TOP 1 * FROM Kilometerstand");
const QString freeFieldsTableText = QStringLiteral("SELECT TOP 1 * FROM Fahr_Freifelder");
const QString vehicleKey = QStringLiteral("FahrFahrzeugID");
} // namespace

void writeVehiclePersonLink(DbRecordset& owner, DbRecordset& vehicle, const QString& plate,
                            const QString& marker, VehicleLineContext& line)
{
    const auto row = line.rows.connection.openRecordset(linkTableText, 2, 0, 3);
    DbFields& f = row->fields();
    row->addNew();
    f[QStringLiteral("FAPEADDRID")].setValue(owner.fields()[QStringLiteral("AdreAddrId")]);
    f[QStringLiteral("FaPeFahrzeugID")].setValue(vehicle.fields()[vehicleKey]);
    f[QStringLiteral("FAPECONTACTID")].setValue(int16Value(ownerContact));
    f[QStringLiteral("FaPeVon")].setValue(line.rows.clock.today());
    f[QStringLiteral("FaPeBis")].setNull();
    f[QStringLiteral("FaPeAktiv")].setValue(int16Value(activeLink));
    f[QStringLiteral("FaPeBeziehungsFlag")].setValue(int16Value(ownerRelation));
    f[QStringLiteral("FaPeKennzeichen")].setValue(plate);
    f[QStringLiteral("FaPeStaffId")].setValue(int32Value(line.defaultStaffId));
    f[QStringLiteral("FaPeStaffCompanyId")].setValue(int32Value(line.selectedCompanyId));
    stampNewRow(*row, QStringLiteral("Fahrzeuge_und_Personen"), marker, line.rows);
    f[QStringLiteral("FaPeCleanKennz")].setValue(line.rows.ids.cleanPlate(plate));
    row->update();
}

void writeOdometerReading(DbRecordset& vehicle, const QString& marker, VehicleLineContext& line)
{
    const auto row = line.rows.connection.openRecordset(odometerTableText, 2, 0, 3);
    DbFields& f = row->fields();
    row->addNew();
    f[QStringLiteral("KmstFahrzeugID")].setValue(vehicle.fields()[vehicleKey]);
    f[QStringLiteral("KmstDatum")].setValue(line.rows.clock.today());
    f[QStringLiteral("KmstStandltTacho")].setValue(int16Value(0));
    f[QStringLiteral("KmstStand")].setValue(int16Value(0));
    stampNewRow(*row, QStringLiteral("Kilometerstand"), marker, line.rows);
    row->update();
}

void writeVehicleFreeFields(DbRecordset& vehicle, const QString& marker, VehicleLineContext& line)
{
    const auto row = line.rows.connection.openRecordset(freeFieldsTableText, 2, 0, 3);
    row->addNew();
    row->fields()[QStringLiteral("FaffFahrzeugID")].setValue(vehicle.fields()[vehicleKey]);
    stampNewRow(*row, QStringLiteral("Fahr_Freifelder"), marker, line.rows);
    row->update();
}

} // namespace morv
