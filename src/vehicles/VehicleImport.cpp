#include "VehicleImport.h"

#include "DbConnection.h"
#include "DbRecordset.h"
#include "IdGenerator.h"
#include "NewRows.h"
#include "VehicleOwner.h"
#include "VehicleRows.h"
#include "VehicleSets.h"
#include "VehicleValueCheck.h"

namespace morv {

namespace {
// Each opened only to reach its table; the new row is added whatever it holds.
const QString linkTableText = QStringLiteral("SELECT TOP 1 * FROM Fahrzeuge_und_Personen");
const QString odometerTableText = QStringLiteral("SELECT  TOP 1 * FROM Kilometerstand");
const QString freeFieldsTableText = QStringLiteral("SELECT TOP 1 * FROM Fahr_Freifelder");

// A row added to the table the recordset of the text reaches.
void addRowTo(const QString& tableText, const RowKind<VehicleRowSource>& kind,
              const VehicleRowSource& row, const RowContext& context)
{
    addRow(*context.connection.openRecordset(tableText, 2, 0, 3), kind, row, context);
}
} // namespace

VehicleImport::VehicleImport() = default;
VehicleImport::~VehicleImport() = default;

std::unique_ptr<LineCheck> VehicleImport::valueCheck(const ValueCheckContext& context) const
{
    return std::make_unique<VehicleValueCheck>(context);
}

VehicleOutcome VehicleImport::importVehicle(const QStringList& fields, VehicleLineContext& line)
{
    VehicleIdentity identity = settleVehicleIdentity(fields, line);
    if (identity.outcome == VehicleOutcome::AlreadyImported) {
        // The row the database finds the same tells which lines of the file are one vehicle.
        line.vehicleKey = identity.vehicle->fields()[vehicleKeyColumn()].value().toInt();
        return identity.outcome;
    }
    if (identity.outcome != VehicleOutcome::Imported)
        return identity.outcome;
    const RowContext& context = line.rows;
    const qint32 vehicleKey =
        context.ids.newId(context.connection, vehicleRow().table, vehicleKeyColumn(), 0, 0);
    const VehicleRowSource row{fields,
                               identity.marker,
                               vehicleKey,
                               identity.owner->fields()[QStringLiteral("AdreAddrId")].value(),
                               firstRegistration(fields.at(5), line.interaction),
                               line.selectedCompanyId,
                               line.defaultStaffId,
                               context.ids,
                               context.clock};
    // Added through the duplicate check's recordset.
    addRow(*identity.vehicle, vehicleRow(), row, context);
    line.vehicleKey = vehicleKey;
    addRowTo(linkTableText, vehiclePersonLinkRow(), row, context);
    addRowTo(odometerTableText, odometerReadingRow(), row, context);
    addRowTo(freeFieldsTableText, vehicleFreeFieldsRow(), row, context);
    return VehicleOutcome::Imported;
}

std::optional<QList<VehicleSetOutcome>>
VehicleImport::importVehicles(const QList<VehicleSetLine>& lines, VehicleSetContext& set)
{
    if (!sets_)
        sets_ = std::make_unique<VehicleSets>();
    return sets_->importVehicles(lines, set);
}

} // namespace morv
