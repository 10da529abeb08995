/*
 * Looks for a link by company and address key together, so an address linked to another company
 * still gets a row for this one, while the same pair adds none.
 */
#include "CompanyLink.h"

#include "NewRows.h"
#include "NumberForms.h"

namespace morv {

namespace {
const QString lookupText = QStringLiteral("SELECT * FROM AddrToComp WHERE AdtCCompId=");
const QString addressPart = QStringLiteral(" AND AdtCAdreAddrId=");
} // namespace

void writeCompanyLink(const AddressRowSource& row, const RowContext& context)
{
    // Linked before: the link keeps all its values.
    addRowUnlessFound(lookupText + withSignPosition(row.companyId) + addressPart +
                          withSignPosition(row.addressKey),
                      companyLinkRow(), row, context);
}

} // namespace morv
