#pragma once

#include "DbConnection.h"
#include "Failure.h"
#include "Statement.h"
#include "StatementObserver.h"

#include <QStringList>
#include <QTest>
#include <functional>

namespace morv::test {

// Fails the Nth statement after arming (1-based) and lets every other one pass, so a
// failure path can be walked at every step of a line; or, as a connection that is gone, the
// Nth and every one after it. Also keeps the statements it saw.
//
// Attached to its connection, it leaves the transaction as a server would after the failure:
// PostgreSQL's is aborted, every statement refused until it is rolled back to a savepoint (on
// the server itself a failing statement is sent to it; the embedded engine is held to the same
// rule here); SQL Server's deadlock victim has lost its whole transaction, which the engine
// rolls back, and the failure says so; a lock waited for in vain fails its statement alone.
class FailAtStatement : public StatementObserver {
public:
    enum class Mode {
        Statement,          // the statement alone fails, as on the embedded engine
        EveryLater,         // the connection is gone: every statement from the Nth fails
        TransactionAborted, // as PostgreSQL after any failure in a transaction
        TransactionLost,    // as SQL Server's deadlock victim (1205)
        LockTimeout,        // as SQL Server's lock request that timed out (1222)
        // The engine commits, and the connection dies before its answer arrives: the COMMIT
        // fails after the database stored the transaction, and every statement after it fails.
        CommittedThenLost,
    };

    FailAtStatement() = default;
    explicit FailAtStatement(DbConnection& connection) : connection_(&connection)
    {
        connection.setObserver(this);
    }

    void arm(int n, bool andEveryLater = false)
    {
        arm(n, andEveryLater ? Mode::EveryLater : Mode::Statement);
    }
    void arm(int n, Mode mode)
    {
        failAt_ = n;
        seen_ = 0;
        mode_ = mode;
        aborted_ = false;
        gone_ = false;
    }
    // Fails the next statements the test picks, as many as given.
    void armWhen(std::function<bool(const QString&)> picked, Mode mode, int times = 1)
    {
        arm(0, mode);
        picked_ = std::move(picked);
        timesLeft_ = times;
    }
    // Fails the COMMIT of the first batch that wrote, not that of a snapshot that only read.
    void armAtBatchCommit(Mode mode)
    {
        armWhen(
            [this](const QString& sql) {
                return sql.startsWith(QLatin1String("COMMIT")) && connection_->inTransaction();
            },
            mode);
    }
    void disarm()
    {
        failAt_ = 0;
        timesLeft_ = 0;
        gone_ = false;
    }
    int seen() const { return seen_; }
    bool fired() const { return fired_; }
    // Called as the failure is planted.
    std::function<void()> onFire;
    QStringList statements;

    void beforeStatement(const QString& sql) override
    {
        if (inside_)
            return;
        statements.append(sql);
        ++seen_;
        if (aborted_)
            refuseWhileAborted(sql);
        if (!due(sql))
            return;
        fired_ = true;
        if (onFire)
            onFire();
        Failure failure(-2147467259, QStringLiteral("Eingespeister Fehler bei: ") + sql);
        const bool inTransaction = connection_ && connection_->inTransaction();
        if (mode_ == Mode::TransactionAborted && inTransaction) {
            abortOnEngine();
            failure.setEffect(FailureEffect::TransactionAborted);
        } else if (mode_ == Mode::TransactionLost) {
            if (inTransaction)
                onEngine(QStringLiteral("ROLLBACK"));
            failure = Failure(1205, QStringLiteral("Eingespeister Fehler bei: %1 (Transaction was "
                                                   "deadlocked on lock resources with another "
                                                   "process and has been chosen as the deadlock "
                                                   "victim. Rerun the transaction.)")
                                        .arg(sql));
            failure.setLockConflict(true).setEffect(inTransaction ? FailureEffect::TransactionLost
                                                                  : FailureEffect::Statement);
        } else if (mode_ == Mode::CommittedThenLost) {
            if (inTransaction)
                onEngine(sql);
            gone_ = true;
        } else if (mode_ == Mode::LockTimeout) {
            failure = Failure(1222, QStringLiteral("Eingespeister Fehler bei: %1 (Lock request "
                                                   "time out period exceeded.)")
                                        .arg(sql));
            failure.setLockConflict(true);
        }
        throw failure;
    }

private:
    bool due(const QString& sql)
    {
        if (gone_)
            return true;
        if (timesLeft_ > 0 && picked_ && picked_(sql)) {
            --timesLeft_;
            return true;
        }
        return failAt_ > 0 && (seen_ == failAt_ || (mode_ == Mode::EveryLater && seen_ > failAt_));
    }

    void onEngine(const QString& sql)
    {
        inside_ = true;
        try {
            connection_->select(sql, {})->statement->finish();
        } catch (const Failure&) {
        }
        inside_ = false;
    }

    void abortOnEngine()
    {
        if (connection_->embeddedFile().isEmpty())
            onEngine(QStringLiteral("SELECT 1/0")); // the server itself aborts the transaction
        else
            aborted_ = true;
    }

    // The embedded engine held to PostgreSQL's rule: nothing but a roll back, and a COMMIT
    // rolls back.
    void refuseWhileAborted(const QString& sql)
    {
        if (sql.startsWith(QLatin1String("ROLLBACK"))) {
            aborted_ = false;
            return;
        }
        if (sql == QLatin1String("COMMIT")) {
            aborted_ = false;
            onEngine(QStringLiteral("ROLLBACK"));
        }
        throw Failure(-2147467259, QStringLiteral("current transaction is aborted, commands "
                                                  "ignored until end of transaction block"))
            .setEffect(FailureEffect::TransactionAborted);
    }

    DbConnection* connection_ = nullptr;
    int failAt_ = 0;
    int seen_ = 0;
    std::function<bool(const QString&)> picked_;
    int timesLeft_ = 0;
    Mode mode_ = Mode::Statement;
    bool fired_ = false;
    bool aborted_ = false;
    bool inside_ = false;
    // The connection is gone: nothing reaches the engine any more.
    bool gone_ = false;
};

// The ways the engines leave the transaction after a failed statement, a data row each, in the
// column "mode".
inline void addEngineFailureRows()
{
    QTest::addColumn<FailAtStatement::Mode>("mode");
    QTest::newRow("one statement fails") << FailAtStatement::Mode::Statement;
    QTest::newRow("the transaction is aborted") << FailAtStatement::Mode::TransactionAborted;
    QTest::newRow("the server rolls the transaction back")
        << FailAtStatement::Mode::TransactionLost;
}

} // namespace morv::test
