#include "AddressFreeFields.h"

#include "DbConnection.h"
#include "DbRecordset.h"
#include "NumberForms.h"
#include "RecordStamps.h"

namespace morv {

namespace {
const QString lookupText = QStringLiteral("SELECT * FROM AddrFreiFelder WHERE AdffAddrId=");
const QString contactOne = QStringLiteral(" AND AdffContactId=1");
const QString contactTwo = QStringLiteral(" AND AdffContactId=2");
} // namespace

void writeAddressFreeFields(qint32 addressKey, int contactNumber, qint32 exportKey,
                            const RowContext& context)
{
    const auto row = context.connection.openRecordset(
        lookupText + withSignPosition(addressKey) + (contactNumber == 1 ? contactOne : contactTwo),
        2, 0, 3);
    if (!row->isEof())
        return; // an existing row keeps all its values
    row->addNew();
    row->fields()[QStringLiteral("AdffAddrId")].setValue(int32Value(addressKey));
    row->fields()[QStringLiteral("AdffContactId")].setValue(int16Value(qint16(contactNumber)));
    stampNewRow(*row, QStringLiteral("AddrFreiFelder"), addressMarker(exportKey), context);
    row->update();
}

} // namespace morv
