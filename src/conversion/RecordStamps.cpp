#include "RecordStamps.h"

#include "Clock.h"
#include "DbRecordset.h"
#include "IdGenerator.h"
#include "NumberForms.h"

namespace morv {

QString addressMarker(qint32 exportKey)
{
    return u'/' + formatZero(exportKey) + u'/';
}

QString companyLinkMarker(qint32 companyId, qint32 exportKey)
{
    return u'/' + formatZero(companyId) + u'/' + formatZero(exportKey) + u'/';
}

void setCreateDate(DbRecordset& row, const RowContext& context)
{
    row.fields().item(QStringLiteral("CreateDate")).setValue(context.clock.now());
}

void setCreateBy(DbRecordset& row, const QString& marker)
{
    row.fields().item(QStringLiteral("CreateBy")).setValue(marker);
}

void setChangeDate(DbRecordset& row, const RowContext& context)
{
    row.fields().item(QStringLiteral("ChangeDate")).setValue(context.clock.now());
}

void setChangeBy(DbRecordset& row)
{
    row.fields().item(QStringLiteral("ChangeBy")).setValue(QString::fromLatin1(changeByText));
}

void setRecordId(DbRecordset& row, const QString& table, const RowContext& context)
{
    row.fields()
        .item(QStringLiteral("RecordID"))
        .setValue(int32Value(context.ids.newId(context.connection, table, QString(), 0, 0)));
}

void stampNewRow(DbRecordset& row, const QString& table, const QString& marker,
                 const RowContext& context)
{
    setCreateDate(row, context);
    setCreateBy(row, marker);
    setChangeDate(row, context);
    setChangeBy(row);
    setRecordId(row, table, context);
}

} // namespace morv
