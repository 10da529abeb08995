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
    // Sees what the connection tidies up after a commit (a server's statistics and plans, the
    // embedded database's checkpoint) just before it is sent. Nothing depends on it and nothing
    // may stop it; it comes once the front end has been told what the commit stored.
    virtual void beforeHousekeeping(const QString& sql) { Q_UNUSED(sql) }
};

} // namespace morv
