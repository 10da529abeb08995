#include "BankConnection.h"

#include "DbConnection.h"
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
    const auto lookup =
        context.connection.openRecordset(lookupText + withSignPosition(row.addressKey), 2, 0, 3);
    if (!lookup->isEof())
        return; // any bank row of the address, real or placeholder, counts
    addRow(*lookup, bankPlaceholderRow(), row, context);
}

} // namespace morv
