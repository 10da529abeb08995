#include "CompanyLink.h"

#include "DbConnection.h"
#include "DbRecordset.h"
#include "NumberForms.h"
#include "RecordStamps.h"

namespace morv {

namespace {
const QString lookupText = QStringLiteral("SELECT * FROM AddrToComp WHERE AdtCCompId=");
const QString addressPart = QStringLiteral(" AND AdtCAdreAddrId=");
} // namespace

void writeCompanyLink(qint32 companyId, qint32 addressKey, qint32 exportKey,
                      const RowContext& context)
{
    const auto row = context.connection.openRecordset(
        lookupText + withSignPosition(companyId) + addressPart + withSignPosition(addressKey), 2, 0,
        3);
    if (!row->isEof())
        return; // linked before: the row keeps all its values
    DbFields& f = row->fields();
    row->addNew();
    f[QStringLiteral("AdtCCompId")].setValue(int32Value(companyId));
    f[QStringLiteral("AdtCAdreAddrId")].setValue(int32Value(addressKey));
    setCreateDate(*row, context);
    setCreateBy(*row, companyLinkMarker(companyId, exportKey));
    setChangeDate(*row, context);
    setChangeBy(*row);
    f[QStringLiteral("AdtCDefPaymCond")].setValue(int16Value(0));
    setRecordId(*row, QStringLiteral("AddrToComp"), context);
    row->update();
}

} // namespace morv
