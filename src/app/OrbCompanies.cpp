#include "OrbCompanies.h"

#include "DbConnection.h"
#include "DbRecordset.h"
#include "Failure.h"

#include <QSet>

namespace morv {

namespace {

const QString companiesQueryText =
    QStringLiteral("SELECT CompCompId, CompDescription1 FROM Company ORDER BY CompCompId");
const QString staffedQueryText =
    QStringLiteral("SELECT DISTINCT StafCompId FROM Staff WHERE StafActive<>0");

qint32 wholeNumber(DbRecordset& rows, const QString& column)
{
    bool ok = false;
    const qint32 value = rows.fields()[column].value().toInt(&ok);
    if (!ok)
        throw Failure(FailureNumber::Runtime,
                      QStringLiteral("%1 ist keine ganze Zahl").arg(column));
    return value;
}

} // namespace

QList<OrbCompany> readCompanies(DbConnection& connection)
{
    QSet<qint32> staffed;
    const auto staff = connection.openRecordset(staffedQueryText, 2, 0, 3);
    for (; !staff->isEof(); staff->moveNext())
        staffed.insert(wholeNumber(*staff, QStringLiteral("StafCompId")));
    staff->close();
    QList<OrbCompany> companies;
    const auto rows = connection.openRecordset(companiesQueryText, 2, 0, 3);
    for (; !rows->isEof(); rows->moveNext()) {
        const qint32 id = wholeNumber(*rows, QStringLiteral("CompCompId"));
        companies.append({id, rows->fields()[QStringLiteral("CompDescription1")].value().toString(),
                          staffed.contains(id)});
    }
    rows->close();
    return companies;
}

} // namespace morv
