#pragma once

#include "VehicleLineImporter.h"

namespace morv {

class DbRecordset;

// The constants of a vehicle's link to its owner: the owner's first contact person, an active
// link, the owner relation.
inline constexpr qint16 ownerContact = 1;
inline constexpr qint16 activeLink = 1;
inline constexpr qint16 ownerRelation = 3;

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
