#pragma once

#include "DbConnection.h"
#include "DbField.h"
#include "DbRecordset.h"
#include "TestDatabase.h"

#include <QList>

namespace morv::test {

// A Company row added through the program's own recordset, as every insert of a run goes.
inline void addCompany(DbConnection& connection, int id)
{
    auto rs = connection.openRecordset(QStringLiteral("SELECT TOP 1 * FROM Company"), 2, 0, 3);
    rs->addNew();
    rs->fields().item(QStringLiteral("CompCompId")).setValue(int32Value(id));
    rs->update();
}

// The stored Company ids, in order.
inline QList<int> companyIds(const TestDatabase& db)
{
    QList<int> ids;
    for (const QVariantList& row :
         db.rows(QStringLiteral("SELECT CompCompId FROM Company ORDER BY 1")))
        ids.append(row.first().toInt());
    return ids;
}

} // namespace morv::test
