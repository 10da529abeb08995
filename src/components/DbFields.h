#pragma once

#include "DbField.h"

#include <QHash>
#include <memory>
#include <vector>

namespace morv {

class ColumnSet;

// The columns of a recordset, found by name regardless of case.
class DbFields {
public:
    explicit DbFields(DbRecordset& owner) : owner_(owner) {}
    DbField& item(const QString& name);
    DbField& operator[](const QString& name) { return item(name); }

private:
    DbRecordset& owner_;
    // By the name as asked for and by the column's own name: the steps ask with the same
    // literal every time.
    struct Asked {
        const ColumnSet* columns;
        DbField* field;
    };
    QHash<QString, Asked> asked_;
    std::vector<std::unique_ptr<DbField>> items_;
};

} // namespace morv
