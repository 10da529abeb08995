#include "VehicleImport.h"

#include "DbRecordset.h"
#include "VehicleOwner.h"
#include "VehicleRecord.h"
#include "VehicleRows.h"

namespace morv {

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

} // namespace morv
