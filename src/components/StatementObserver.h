#pragma once

#include <QString>

namespace morv {

// Sees every statement just before the connection sends it. Counting statements for the
// benchmark and failing at the Nth statement in tests both hang here; an observer may
// throw a Failure to make the statement fail.
class StatementObserver {
public:
    virtual ~StatementObserver() = default;
    virtual void beforeStatement(const QString& sql) = 0;
};

} // namespace morv
