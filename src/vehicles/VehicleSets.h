#pragma once

#include "SetStatements.h"
#include "VehicleLineImporter.h"

namespace morv {

// The vehicle side of a set of lines: owner lookup, duplicate check, vehicle, link, odometer
// reading and free-field row of every line, decided and written as VehicleImport does them
// one line after the other.
class VehicleSets {
public:
    VehicleSets();
    std::optional<QList<VehicleSetOutcome>> importVehicles(const QList<VehicleSetLine>& lines,
                                                           VehicleSetContext& set);

private:
    // Kept from set to set with their statement texts.
    RowInserts vehicles_;
    RowInserts links_;
    RowInserts readings_;
    RowInserts freeFields_;
};

} // namespace morv
