#include "CompanyLink.h"

#include "DbConnection.h"
#include "NewRows.h"
#include "NumberForms.h"

namespace morv {

namespace {
const QString lookupText = QStringLiteral("SELECT * FROM AddrToComp WHERE AdtCCompId=");
const QString addressPart = QStringLiteral(" AND AdtCAdreAddrId=");
} // namespace

void writeCompanyLink(const AddressRowSource& row, const RowContext& context)
{
    const auto lookup =
        context.connection.openRecordset(lookupText + withSignPosition(row.companyId) +
                                             addressPart + withSignPosition(row.addressKey),
                                         2, 0, 3);
    if (!lookup->isEof())
        return; // linked before: the row keeps all its values
    addRow(*lookup, companyLinkRow(), row, context);
}

} // namespace morv
