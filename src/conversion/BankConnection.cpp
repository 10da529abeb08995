#include "BankConnection.h"

#include "NewRows.h"
#include "NumberForms.h"

namespace morv {

namespace {
const QString lookupText = QStringLiteral("SELECT * FROM [Banks] WHERE [BankAddrID]=");
const QString placeholderName = QStringLiteral("keine Bankverbindung");
} // namespace

QString bankPlaceholderName()
{
    return placeholderName;
}

void writeBankPlaceholder(const AddressRowSource& row, const RowContext& context)
{
    // Any bank row of the address, real or placeholder, counts.
    addRowUnlessFound(lookupText + withSignPosition(row.addressKey), bankPlaceholderRow(), row,
                      context);
}

} // namespace morv
