#pragma once

#include "TargetFit.h"
#include "VehicleLineImporter.h"
#include "VehicleRows.h"

namespace morv {

// The values an imported DebiFzg line writes (its vehicle, the link to its owner, the odometer
// reading, the free-field row), the derived ones among them (make and type split at the first
// blank, the cleaned plate, the first registration, the marker), checked against the target's
// columns.
class VehicleValueCheck : public LineCheck {
public:
    explicit VehicleValueCheck(const ValueCheckContext& context);
    QStringList misfits(const QStringList& fields) const override;

private:
    RowContext rows_;
    qint32 companyId_;
    qint32 staffId_;
    ValueCheck<VehicleRowSource> check_;
};

} // namespace morv
