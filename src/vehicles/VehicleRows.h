#pragma once

#include "VehicleLineImporter.h"

namespace morv {

class DbRecordset;

// The rows that hang on a stored vehicle, each reading the vehicle key from the vehicle
// recordset that stands on the new Fahrzeuge row.

// Links the vehicle to its owner's address and first contact person.
void writeVehiclePersonLink(DbRecordset& owner, DbRecordset& vehicle, const QString& plate,
                            const QString& marker, VehicleLineContext& line);
// The starting odometer reading: 0, dated today.
void writeOdometerReading(DbRecordset& vehicle, const QString& marker, VehicleLineContext& line);
// The vehicle's free-field row.
void writeVehicleFreeFields(DbRecordset& vehicle, const QString& marker, VehicleLineContext& line);

} // namespace morv
