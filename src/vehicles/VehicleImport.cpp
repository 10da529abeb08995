#include "VehicleImport.h"

#include "DbRecordset.h"
#include "VehicleOwner.h"
#include "VehicleRecord.h"
#include "VehicleRows.h"
#include "VehicleSets.h"

namespace morv {

VehicleImport::VehicleImport() = default;
VehicleImport::~VehicleImport() = default;

VehicleOutcome VehicleImport::importVehicle(const QStringList& fields, VehicleLineContext& line)
{
    VehicleIdentity identity = settleVehicleIdentity(fields, line);
    if (identity.outcome != VehicleOutcome::Imported)
        return identity.outcome;
    writeVehicleRecord(*identity.vehicle, fields, identity.marker, line);
    line.vehicleKey = identity.vehicle->fields()[QStringLiteral("FahrFahrzeugID")].value().toInt();
    writeVehiclePersonLink(*identity.owner, *identity.vehicle, fields.at(1), identity.marker, line);
    writeOdometerReading(*identity.vehicle, identity.marker, line);
    writeVehicleFreeFields(*identity.vehicle, identity.marker, line);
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
