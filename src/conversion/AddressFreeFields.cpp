#include "AddressFreeFields.h"

#include "NewRows.h"
#include "NumberForms.h"

namespace morv {

namespace {
const QString lookupText = QStringLiteral("SELECT * FROM AddrFreiFelder WHERE AdffAddrId=");
const QString contactOne = QStringLiteral(" AND AdffContactId=1");
const QString contactTwo = QStringLiteral(" AND AdffContactId=2");
} // namespace

void writeAddressFreeFields(const AddressRowSource& row, const RowContext& context)
{
    addRowUnlessFound(lookupText + withSignPosition(row.addressKey) +
                          (row.contact == 1 ? contactOne : contactTwo),
                      addressFreeFieldsRow(), row, context);
}

} // namespace morv
