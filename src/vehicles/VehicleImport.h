#pragma once

#include "VehicleLineImporter.h"

namespace morv {

// One vehicle line: owner and duplicate check, then the vehicle, its link to the owner, the
// odometer reading and the free-field row, in that order.
class VehicleImport : public VehicleLineImporter {
public:
    VehicleOutcome importVehicle(const QStringList& fields, VehicleLineContext& line) override;
};

} // namespace morv
