#pragma once

#include "DbField.h"

#include <deque>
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
    // The names as asked for, with the field each resolved to. A recordset is asked for a
    // dozen names at most, mostly once each, so a short list beats a hash.
    struct Asked {
        QString name;
        const ColumnSet* columns;
        DbField* field;
    };
    std::vector<Asked> asked_;
    // A deque keeps the fields where they are as more are added.
    std::deque<DbField> items_;
};

} // namespace morv
