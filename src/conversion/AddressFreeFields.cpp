#include "AddressFreeFields.h"

#include "DbConnection.h"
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
    const auto lookup =
        context.connection.openRecordset(lookupText + withSignPosition(row.addressKey) +
                                             (row.contact == 1 ? contactOne : contactTwo),
                                         2, 0, 3);
    if (!lookup->isEof())
        return; // an existing row keeps all its values
    addRow(*lookup, addressFreeFieldsRow(), row, context);
}

} // namespace morv
