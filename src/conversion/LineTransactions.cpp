#include "LineTransactions.h"

#include "DbConnection.h"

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
    batchStart_ = clock_->milliseconds();
    // The lock is taken when a line first writes: a line that only looks up (one converted
    // before, a vehicle without owner) outside a batch costs none.
    connection_.setWriteHook([this] {
        if (!connection_.inTransaction()) {
            if (unitOpen_ && restartable_ && unitUnlocked_) {
                // What the unit looked up without the lock stands if no one else has
                // committed since; otherwise it is done again under the lock.
                takeWriteLock();
                if (othersCommittedSinceLookups())
                    throw LineRestart{};
            } else if (unitOpen_ || trial()) {
                // A trial run writes nothing outside its one transaction, wherever the write
                // comes from.
                takeWriteLock();
            }
        }
        setUnitSavepoint();
    });
}

void LineTransactions::setWaitClock(WaitClock& clock)
{
    clock_ = &clock;
    batchStart_ = clock_->milliseconds();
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
    if (batchDue())
        commitPending();
    unitUnlocked_ = !connection_.inTransaction();
    // Lines that only look things up share one snapshot per batch: cheaper than a read
    // transaction of its own for every lookup, and no lock on anyone.
    if (unitUnlocked_)
        noteLookupsBegin();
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

bool LineTransactions::batchDue() const
{
    if (linesInBatch_ >= linesPerCommit_)
        return true;
    // The embedded database's one lock counts from when it was last left to other writers.
    const bool wholeDatabase =
        !trial() && connection_.inTransaction() && connection_.backend().locksWholeDatabase();
    return clock_->milliseconds() - (wholeDatabase ? lockedSince_ : batchStart_) >=
           millisecondsPerCommit;
}

void LineTransactions::noteLookupsBegin()
{
    // A snapshot shared with earlier units dates from its start.
    if (!connection_.reading())
        versionAtLookups_ = connection_.backend().dataVersion();
    connection_.beginReading();
}

bool LineTransactions::othersCommittedSinceLookups() const
{
    const std::optional<quint64> version = connection_.backend().dataVersion();
    return !version || !versionAtLookups_ || *version != *versionAtLookups_;
}

void LineTransactions::lockAheadIfLikely()
{
    // On a server, whose lookups cannot tell whether another client wrote since, a unit that
    // began a batch after one that wrote takes the lock before its first statement: it most
    // likely writes too, and would otherwise be done twice.
    if (unitOpen_ && unitUnlocked_ && lastBatchWrote_ && !trial() &&
        !connection_.backend().locksWholeDatabase()) {
        takeWriteLock();
        setUnitSavepoint();
    }
}

void LineTransactions::restartUnderLock()
{
    // Taken already where the unit found that others had written.
    if (!connection_.inTransaction())
        takeWriteLock();
    setUnitSavepoint();
}

void LineTransactions::takeWriteLock()
{
    const bool wholeDatabase = connection_.backend().locksWholeDatabase();
    if (wholeDatabase)
        leaveGapIfDue();
    batchBegunByUnit_ = unitOpen_;
    failedCommit_.reset();
    connection_.beginTransaction();
    batchStart_ = clock_->milliseconds();
    unitUnlocked_ = false;
    lastBatchWrote_ = true;
    if (wholeDatabase)
        noteOtherWriters();
}

void LineTransactions::leaveGapIfDue()
{
    // The embedded database has one write lock for the whole file: a run that took it again at
    // once after each batch would leave a waiting writer no moment to get in.
    const qint64 now = clock_->milliseconds();
    if (!releasedAt_ || now - *releasedAt_ >= gapBetweenBatches_) {
        lockedSince_ = now;
        return;
    }
    if (!othersWrite_ && now - lockedSince_ < millisecondsPerCommit)
        return;
    clock_->sleep(gapBetweenBatches_ - (now - *releasedAt_));
    lockedSince_ = clock_->milliseconds();
}

void LineTransactions::noteOtherWriters()
{
    // Another writer that committed while the lock was free will most likely want it again
    // after this batch. Where the database cannot tell, one is assumed.
    const std::optional<quint64> version = connection_.backend().dataVersion();
    othersWrite_ = !version || (versionAtRelease_ && *version != *versionAtRelease_);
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
    releasedAt_ = clock_->milliseconds();
    versionAtRelease_ = connection_.backend().dataVersion();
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
    batchStart_ = clock_->milliseconds();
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
    batchStart_ = clock_->milliseconds();
    // Told straight after the commit: a process that dies while the connection tidies up has
    // told what the database holds.
    if (batchEnded_)
        batchEnded_(counted);
    connection_.tidyUpAfterCommit();
}

void LineTransactions::commitPending()
{
    // A batch that never took the lock wrote nothing.
    lastBatchWrote_ = connection_.inTransaction();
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
