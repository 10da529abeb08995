#include "AddressSets.h"

#include "AddressRecord.h"
#include "BankConnection.h"
#include "CompanyLink.h"
#include "ContactPersons.h"
#include "DbRecordset.h"
#include "SetEffects.h"

#include <QBuffer>

namespace morv {

std::optional<QList<AddressSetOutcome>>
AddressSets::convert(const QList<AddressSetLine>& lines, int pass, qint32 companyId,
                     const RowContext& rows, SetEffects& effects, QByteArray& deferred)
{
    QList<AddressSetOutcome> outcomes;
    QBuffer deferral(&deferred);
    deferral.open(QIODevice::WriteOnly | QIODevice::Append);
    for (const AddressSetLine& line : lines) {
        const QStringList& fields = *line.fields;
        AddressIdentity identity = settleAddressIdentity(
            line.key, pass, *line.fixed, pass == 0 ? &deferral : nullptr, rows,
            [&effects, at = line.at](const QString& text) { effects.log(at, text); });
        AddressSetOutcome outcome{identity.outcome, identity.addressKey,
                                  identity.addressKey != line.key};
        if (identity.outcome == IdentityOutcome::Import) {
            writeAddressRecord(*identity.keyLookup, fields, identity.addressKey, line.key, rows);
            writeContactPersons(fields, identity.addressKey, line.key, rows);
            writeCompanyLink(companyId, identity.addressKey, line.key, rows);
            writeBankPlaceholder(identity.addressKey, line.key, rows);
        }
        outcomes.append(outcome);
    }
    return outcomes;
}

} // namespace morv
