#include "VehicleLineImporter.h"

#include "SetEffects.h"

namespace morv {

std::optional<QList<VehicleSetOutcome>>
VehicleLineImporter::importVehicles(const QList<VehicleSetLine>& lines, VehicleSetContext& set)
{
    QList<VehicleSetOutcome> outcomes;
    outcomes.reserve(lines.size());
    for (const VehicleSetLine& line : lines) {
        SetLineInteraction interaction(set.interaction, set.effects, line.at);
        VehicleLineContext context{
            set.rows, interaction,
            [&set, at = line.at](const QString& text) { set.effects.log(at, text); },
            set.selectedCompanyId, set.defaultStaffId};
        const VehicleOutcome outcome = importVehicle(line.fields, context);
        outcomes.append(VehicleSetOutcome{outcome, context.vehicleKey});
    }
    return outcomes;
}

} // namespace morv
