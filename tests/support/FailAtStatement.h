#pragma once

#include "Failure.h"
#include "StatementObserver.h"

#include <QStringList>

namespace morv::test {

// Fails the Nth statement after arming (1-based) and lets every other one pass, so a
// failure path can be walked at every step of a line; or, as a connection that is gone, the
// Nth and every one after it. Also keeps the statements it saw.
class FailAtStatement : public StatementObserver {
public:
    void arm(int n, bool andEveryLater = false)
    {
        failAt_ = n;
        seen_ = 0;
        andEveryLater_ = andEveryLater;
    }
    void disarm() { failAt_ = 0; }
    int seen() const { return seen_; }
    bool fired() const { return fired_; }
    QStringList statements;

    void beforeStatement(const QString& sql) override
    {
        statements.append(sql);
        ++seen_;
        if (failAt_ > 0 && (seen_ == failAt_ || (andEveryLater_ && seen_ > failAt_))) {
            fired_ = true;
            throw Failure(-2147467259, QStringLiteral("Eingespeister Fehler bei: ") + sql);
        }
    }

private:
    int failAt_ = 0;
    int seen_ = 0;
    bool andEveryLater_ = false;
    bool fired_ = false;
};

} // namespace morv::test
