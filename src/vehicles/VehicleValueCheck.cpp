#include "VehicleValueCheck.h"

#include "DbField.h"
#include "ExportLine.h"
#include "UserInteraction.h"
#include "VehicleOwner.h"

namespace morv {

namespace {

// The date read as the vehicle step reads it, without its beep: the step beeps when it comes.
class Unheard : public UserInteraction {
public:
    void showMessage(const QString&, const QString&, MessageIcon) override {}
    void beep() override {}
    void setBusyCursor(bool) override {}
    void processPendingEvents() override {}
};

} // namespace

VehicleValueCheck::VehicleValueCheck(const ValueCheckContext& context)
    : rows_(context.rows), companyId_(context.selectedCompanyId), staffId_(context.defaultStaffId),
      check_(
          context.target, context.backend,
          {&vehicleRow(), &vehiclePersonLinkRow(), &odometerReadingRow(), &vehicleFreeFieldsRow()})
{
}

QStringList VehicleValueCheck::misfits(const QStringList& fields) const
{
    if (check_.fitsByFields(fields))
        return {};
    const std::optional<qint32> owner = convertKey(fields.at(0));
    if (!owner)
        return {};
    Unheard unheard;
    const VehicleRowSource row{fields,
                               vehicleMarker(fields),
                               0,
                               int32Value(*owner),
                               check_.checksDates() ? firstRegistration(fields.at(5), unheard)
                                                    : QVariant(),
                               companyId_,
                               staffId_,
                               rows_.ids,
                               rows_.clock};
    return check_.misfitTexts(row, ExportKind::Vehicles);
}

} // namespace morv
