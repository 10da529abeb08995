#include "AddressValueCheck.h"

#include "ExportLine.h"
#include "RecordStamps.h"

namespace morv {

AddressValueCheck::AddressValueCheck(const TargetColumns& target, const DatabaseBackend& backend,
                                     qint32 companyId, const Clock& clock)
    : companyId_(companyId), clock_(clock),
      oneContact_(target, backend,
                  {&adressRow(), &firstContactRow(), &addressFreeFieldsRow(), &companyLinkRow(),
                   &bankPlaceholderRow()}),
      twoContacts_(target, backend,
                   {&adressRow(), &firstContactRow(), &addressFreeFieldsRow(), &secondContactRow(),
                    &companyLinkRow(), &bankPlaceholderRow()})
{
}

QStringList AddressValueCheck::misfits(const QStringList& fields) const
{
    const ValueCheck<AddressRowSource>& check =
        hasSecondContact(fields) ? twoContacts_ : oneContact_;
    if (check.fitsByFields(fields))
        return {};
    const std::optional<qint32> key = convertKey(fields.at(0));
    if (!key)
        return {};
    // Under its export key, as the first pass writes it.
    const AddressRowSource row{fields, *key, *key, addressMarker(*key), companyId_, clock_};
    return check.misfitTexts(row, ExportKind::Addresses);
}

} // namespace morv
