#include "BankConnection.h"

#include "DbConnection.h"
#include "DbRecordset.h"
#include "NumberForms.h"
#include "RecordStamps.h"

namespace morv {

namespace {
const QString lookupText = QStringLiteral("SELECT * FROM [Banks] WHERE [BankAddrID]=");
const QString placeholderName = QStringLiteral("keine Bankverbindung");
} // namespace

QString bankPlaceholderName()
{
    return placeholderName;
}

void writeBankPlaceholder(qint32 addressKey, qint32 exportKey, const RowContext& context)
{
    const auto row =
        context.connection.openRecordset(lookupText + withSignPosition(addressKey), 2, 0, 3);
    if (!row->isEof())
        return; // any bank row of the address, real or placeholder, counts
    DbFields& f = row->fields();
    row->addNew();
    f[QStringLiteral("BankAddrID")].setValue(int32Value(addressKey));
    f[QStringLiteral("BankBankID")].setValue(int16Value(-10));
    f[QStringLiteral("BankName")].setValue(placeholderName);
    f[QStringLiteral("BankBLZ")].setValue(QStringLiteral(" "));
    f[QStringLiteral("BankAccount")].setValue(QStringLiteral(" "));
    f[QStringLiteral("BankDefaultConnection")].setValue(QVariant(true));
    f[QStringLiteral("BankAdress")].setValue(int16Value(-10));
    setCreateBy(*row, addressMarker(exportKey));
    setCreateDate(*row, context);
    setChangeBy(*row);
    setChangeDate(*row, context);
    setRecordId(*row, QStringLiteral("Banks"), context);
    row->update();
}

} // namespace morv
