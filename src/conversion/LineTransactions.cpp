#include "LineTransactions.h"

#include "DbConnection.h"

#include <QThread>

namespace morv {

namespace {
const QString savepointName = QStringLiteral("morvline");
const QString repeatText = QStringLiteral(
    "Sperrkonflikt mit einem anderen Benutzer der Datenbank: %1 (%2. Wiederholung). Grund: %3");

LineTransactions::BatchEnd endOfFailedCommit(const Failure& failure)
{
    return failure.effect() == FailureEffect::OutcomeUnknown
               ? LineTransactions::BatchEnd::Unknown
               : LineTransactions::BatchEnd::NotStored;
}
} // namespace

void BatchRepeats::batchBegins(qint64 place)
{
    // Marked anew when the batch is done again: its repeats go on counting.
    if (place_ != place)
        done_ = 0;
    place_ = place;
}

bool BatchRepeats::mayRepeat(const Failure& failure) const
{
    return failure.isLockConflict() && failure.effect() != FailureEffect::OutcomeUnknown &&
           place_ && done_ < limit;
}

QString BatchRepeats::repeat(const QString& what, const Failure& failure)
{
    ++done_;
    return repeatText.arg(what).arg(done_).arg(failure.description());
}

LineTransactions::LineTransactions(DbConnection& connection, Mode mode)
    : connection_(connection), mode_(mode)
{
    batchAge_.start();
    // The lock is taken when a line first writes: a line that only looks up (one converted
    // before, a vehicle without owner) outside a batch costs none.
    connection_.setWriteHook([this] {
        if (!connection_.inTransaction()) {
            if (unitOpen_ && restartable_ && unitUnlocked_)
                throw LineRestart{};
            // A trial run writes nothing outside its one transaction, wherever the write
            // comes from.
            if (unitOpen_ || trial())
                takeWriteLock();
        }
        setUnitSavepoint();
    });
}

LineTransactions::~LineTransactions()
{
    connection_.setWriteHook({});
    endReading();
    if (trial()) {
        unitOpen_ = false;
        rollBackTrial();
    } else if (unitOpen_)
        abandonUnit();
    else if (connection_.inTransaction()) {
        try {
            connection_.commitTransaction();
        } catch (...) {
            // Destructors run on the way out of a failure; that failure is reported.
        }
    }
}

void LineTransactions::rollBackTrial() noexcept
{
    if (!connection_.inTransaction())
        return;
    try {
        connection_.rollbackTransaction();
    } catch (...) {
        // The connection ends with the process and takes the transaction with it.
    }
}

void LineTransactions::beginUnit()
{
    // A due batch is committed before the next line begins, never at the end of a line that
    // is then counted: a failing commit must find the line's rows still its own. A batch of
    // lines that only looked things up ends the same way, with nothing to commit.
    if (linesInBatch_ >= linesPerCommit_ || batchAge_.elapsed() >= millisecondsPerCommit)
        commitPending();
    unitUnlocked_ = !connection_.inTransaction();
    // Lines that only look things up share one snapshot per batch: cheaper than a read
    // transaction of its own for every lookup, and no lock on anyone.
    if (unitUnlocked_)
        connection_.beginReading();
    savepointSet_ = false;
    batchBegunByUnit_ = false;
    unitOpen_ = true;
    // Within a batch the savepoint comes before the line's first statement: whatever fails in
    // the line (on PostgreSQL a failed lookup leaves the whole transaction aborted) is undone
    // to it, and the lines before it stay.
    setUnitSavepoint();
}

void LineTransactions::setUnitSavepoint()
{
    if (!unitOpen_ || savepointSet_ || !connection_.inTransaction())
        return;
    connection_.setSavepoint(savepointName);
    savepointSet_ = true;
}

void LineTransactions::takeWriteLock()
{
    // The embedded database has one write lock for the whole file: a batch that took it at
    // once after the last one would leave a waiting writer no moment to get in.
    if (connection_.dialect() == SqlDialect::Sqlite && sinceRelease_.isValid()) {
        const qint64 left = gapBetweenBatches_ - sinceRelease_.elapsed();
        if (left > 0)
            QThread::msleep(static_cast<unsigned long>(left));
    }
    batchBegunByUnit_ = unitOpen_;
    failedCommit_.reset();
    connection_.beginTransaction();
    batchAge_.start();
    unitUnlocked_ = false;
}

void LineTransactions::endReading() noexcept
{
    try {
        connection_.endReading();
    } catch (...) {
        // The snapshot has ended all the same; the failure in hand is the one to report.
    }
}

void LineTransactions::released()
{
    sinceRelease_.start();
}

void LineTransactions::endUnit(bool counted)
{
    endUnit(1, counted ? 1 : 0);
}

void LineTransactions::endUnit(qint64 lines, qint64 counted)
{
    if (savepointSet_)
        connection_.releaseSavepoint(savepointName);
    // Counted only once the lines are the batch's: a release that fails (a lost connection)
    // leaves them to abandonUnit, which must not take them back from the counter as well.
    countedInBatch_ += counted;
    savepointSet_ = false;
    unitOpen_ = false;
    linesInBatch_ += lines;
}

bool LineTransactions::undoUnit() noexcept
{
    if (!unitOpen_)
        return true;
    // What failed before the unit's savepoint (a table lock at the start of a batch) took the
    // batch with it: nothing the unit could undo makes it whole.
    if (!savepointSet_ && connection_.transactionFailed())
        return false;
    try {
        if (savepointSet_) {
            connection_.rollbackToSavepoint(savepointName);
            connection_.releaseSavepoint(savepointName);
        } else if (batchBegunByUnit_ && connection_.inTransaction()) {
            // The line began the batch and failed before its savepoint: the batch holds
            // nothing but what the line did.
            connection_.rollbackTransaction();
            released();
        }
    } catch (...) {
        return false;
    }
    savepointSet_ = false;
    unitOpen_ = false;
    return true;
}

LineTransactions::BatchEnd LineTransactions::abandonUnit() noexcept
{
    const bool lineHasSavepoint = unitOpen_ && savepointSet_;
    unitOpen_ = false;
    savepointSet_ = false;
    endReading();
    // The batch's commit was what failed: it ended the transaction, and the batch with it.
    if (failedCommit_)
        return *failedCommit_;
    if (!connection_.inTransaction())
        return BatchEnd::Stored;
    BatchEnd end = BatchEnd::Stored;
    try {
        if (lineHasSavepoint) {
            connection_.rollbackToSavepoint(savepointName);
            connection_.releaseSavepoint(savepointName);
        }
        // The lines before the failing one are kept; a trial run keeps nothing.
        if (trial())
            connection_.rollbackTransaction();
        else
            connection_.commitTransaction();
    } catch (const Failure& failure) {
        end = connection_.inTransaction() ? BatchEnd::NotStored : endOfFailedCommit(failure);
    } catch (...) {
        end = BatchEnd::NotStored;
    }
    if (end != BatchEnd::Stored && connection_.inTransaction()) {
        // The connection is in no state to keep the batch; give it all up rather than
        // risk a partial line.
        try {
            connection_.rollbackTransaction();
        } catch (...) {
        }
    }
    released();
    if (end != BatchEnd::Stored) {
        countedInBatch_ = 0;
        linesInBatch_ = 0;
        return end;
    }
    try {
        batchStored();
    } catch (...) {
        // What the batch's lines did is told on a best-effort basis here; the failure
        // that ends the run is the one to report.
    }
    return end;
}

void LineTransactions::abandonBatch() noexcept
{
    unitOpen_ = false;
    savepointSet_ = false;
    batchBegunByUnit_ = false;
    failedCommit_.reset();
    endReading();
    if (connection_.inTransaction()) {
        try {
            connection_.rollbackTransaction();
        } catch (...) {
            // What is not rolled back here goes with the connection; the batch is done again
            // in a transaction of its own.
        }
        released();
    }
    countedInBatch_ = 0;
    linesInBatch_ = 0;
    batchAge_.start();
}

void LineTransactions::commit()
{
    try {
        connection_.commitTransaction();
    } catch (const Failure& failure) {
        // A commit that fails has ended the transaction, unless a failed statement spoilt it
        // before, which the caller rolls back: either way nothing of the batch is told as
        // stored.
        if (!connection_.inTransaction()) {
            failedCommit_ = endOfFailedCommit(failure);
            released();
            countedInBatch_ = 0;
            linesInBatch_ = 0;
        }
        throw;
    }
    released();
}

void LineTransactions::batchStored()
{
    const qint64 counted = countedInBatch_;
    linesInBatch_ = 0;
    countedInBatch_ = 0;
    // A trial run's transaction goes on; its next batch is timed from here.
    batchAge_.start();
    // Told straight after the commit: a process that dies while the connection tidies up has
    // told what the database holds.
    if (batchEnded_)
        batchEnded_(counted);
    connection_.tidyUpAfterCommit();
}

void LineTransactions::commitPending()
{
    if (!trial() && connection_.inTransaction())
        commit();
    connection_.endReading();
    batchStored();
}

void LineTransactions::endRun()
{
    commitPending();
    if (trial() && connection_.inTransaction())
        connection_.rollbackTransaction();
}

} // namespace morv
