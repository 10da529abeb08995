#pragma once

#include "VehicleLineImporter.h"

#include <memory>

namespace morv {

class VehicleSets;

// One vehicle line: owner and duplicate check, then the vehicle, its link to the owner, the
// odometer reading and the free-field row, in that order.
class VehicleImport : public VehicleLineImporter {
public:
    VehicleImport();
    ~VehicleImport() override;
    VehicleOutcome importVehicle(const QStringList& fields, VehicleLineContext& line) override;
    std::optional<QList<VehicleSetOutcome>> importVehicles(const QList<VehicleSetLine>& lines,
                                                           VehicleSetContext& set) override;
    std::unique_ptr<LineCheck> valueCheck(const ValueCheckContext& context) const override;

private:
    std::unique_ptr<VehicleSets> sets_;
};

} // namespace morv
