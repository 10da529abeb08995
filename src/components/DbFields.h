#pragma once

#include "DbField.h"

#include <map>
#include <memory>

namespace morv {

// The columns of a recordset, found by name regardless of case.
class DbFields {
public:
    explicit DbFields(DbRecordset& owner) : owner_(owner) {}
    DbField& item(const QString& name);
    DbField& operator[](const QString& name) { return item(name); }

private:
    DbRecordset& owner_;
    std::map<QString, std::unique_ptr<DbField>> items_;
};

} // namespace morv
