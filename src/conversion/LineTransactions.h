#pragma once

#include "Failure.h"
#include "WaitClock.h"

#include <functional>
#include <optional>

namespace morv {

class DbConnection;

// Thrown by the first write of a line that made its lookups without the write lock: another
// writer may have changed what they found, and the embedded database will not take the lock
// while the line's lookups still hold their reads. Not a failure: the line's work is dropped
// and run again from its start, now under the lock.
struct LineRestart {};

// How often the batch in hand, lost to a conflict over locks with another client (chosen as a
// deadlock's victim, a lock waited for in vain), has been done again from where it began, the
// same for a conversion's lines and an undo's sets. A batch is known by its place (its first
// line, the units before it): one that begins elsewhere counts its repeats anew.
class BatchRepeats {
public:
    void batchBegins(qint64 place);
    // Whether the batch may be done again after the failure: a conflict over locks that lost
    // it, a place to go back to, and repeats left.
    bool mayRepeat(const Failure& failure) const;
    // Counts one more repeat and answers the log line that says why; what: what is done again.
    QString repeat(const QString& what, const Failure& failure);

    // Repeats of one batch before the run ends with the conflict's reason.
    static constexpr int limit = 3;

private:
    std::optional<qint64> place_;
    int done_ = 0;
};

// Makes every export line one unit of work: its rows are stored whole or not at all, also
// when the run fails or the process dies in the middle of the line. Lines are committed in
// batches for speed, each under a savepoint of its own, set before its first statement; a
// failing line is rolled back to its savepoint and everything before it is committed.
//
// The write lock is taken by the first line that writes, not before: a line that only looks
// things up, and a run that writes nothing, hold none, so other writers (Orb itself) go on
// while the run reads. What that line writes must rest on lookups no one can change before its
// commit: it runs again under the lock, unless the embedded database shows that no one else has
// committed since its lookups began. On a server, where that cannot be told, a batch that
// follows one that wrote takes the lock with its first line. The embedded database's one write
// lock is left free for a moment, long enough for a waiting writer to get in, once it has been
// held for as long as a batch may last since it was last left so, and after every batch while
// another writer commits: a writer waits at most about one batch's time. Lines that hold no
// lock read from one snapshot per batch, which keeps no writer out.
//
// In a trial run the whole run is one transaction that is never committed: a failing line
// is still rolled back to its savepoint, and at the end, on every way out, everything is
// rolled back. Batches still end where a real run would commit them.
class LineTransactions {
public:
    enum class Mode { Store, Trial };
    // What became of the batch that a failure ended: stored (in a trial run: where a real run
    // would store it) but for the failing unit, not stored, or perhaps stored: its commit
    // failed with the connection, and only the database can tell.
    enum class BatchEnd { Stored, NotStored, Unknown };

    explicit LineTransactions(DbConnection& connection, Mode mode = Mode::Store);
    ~LineTransactions();

    // Runs as soon as a batch's lines are stored, before the connection tidies up after the
    // commit; in a trial run, where a real run would store them. Not when the batch is lost or
    // its commit failed. Told how many of its lines count as imported.
    void setBatchEnded(std::function<void(qint64 counted)> hook) { batchEnded_ = std::move(hook); }
    // How long the embedded database's write lock stays free after a batch.
    void setGapBetweenBatches(int milliseconds) { gapBetweenBatches_ = milliseconds; }
    // How many lines a batch holds at most; linesPerCommit unless a test asks for fewer.
    void setLinesPerCommit(qint64 lines) { linesPerCommit_ = lines; }
    // The time the batches are counted in and the gap waited; the system's unless a test sets
    // its own, which must outlive this.
    void setWaitClock(WaitClock& clock);

    // A unit of work is one line, or a set of lines that goes as one.
    void beginUnit();
    // True while the unit in hand runs without the write lock: it may still have to run again
    // (LineRestart), so what it shows is held back until it ends.
    bool unitUnlocked() const { return unitUnlocked_; }
    // The unit's work, run once; or, when it writes without the lock, dropped and run a
    // second time under the lock, after restarted() has been called.
    template <typename Work, typename Restarted>
    auto runUnit(Work&& work, Restarted&& restarted) -> decltype(work())
    {
        try {
            const Restartable restartable(restartable_);
            lockAheadIfLikely();
            return work();
        } catch (const LineRestart&) {
            restarted();
            restartUnderLock();
            return work();
        }
    }
    // Ends a unit of one line; counted: the line is one the run counts as imported.
    void endUnit(bool counted = false);
    // Ends a unit with the number of its lines and of those counted as imported.
    void endUnit(qint64 lines, qint64 counted);
    // Undoes the rows of the open unit and keeps the batch, so that its lines can be done
    // again one by one. False when the connection could not; the unit then stays open, for
    // abandonUnit to give up.
    bool undoUnit() noexcept;
    // The failing unit's rows are undone and the lines before it kept. Never throws: the
    // failure that led here is the one to report. Answers what became of the batch: stored,
    // unless it could not be committed (or its commit was what failed).
    BatchEnd abandonUnit() noexcept;
    // Gives up the whole batch in hand, its rows and its locks, so that another client can go
    // on and the batch can be done again from its start. Never throws.
    void abandonBatch() noexcept;
    // Commits what is pending; called at the end of each pass.
    void commitPending();
    // The failure in hand is that of a batch's commit, which ended the batch.
    bool commitFailed() const { return failedCommit_.has_value(); }
    // Ends the run's last batch: commits it, or in a trial run rolls the whole run back.
    void endRun();

    // Does the work of a pass. A batch lost to a conflict over locks with another client is
    // given up, its rows and locks with it, and done again once returnToStart has put the pass
    // back where the batch began and logged why; should the conflict stay, its failure ends
    // the pass. A trial run, one transaction from its start, cannot go back.
    template <typename Work, typename ReturnToStart>
    void repeatLostBatches(BatchRepeats& repeats, Work&& work, ReturnToStart&& returnToStart)
    {
        for (;;) {
            try {
                work();
                return;
            } catch (const Failure& failure) {
                if (trial() || !repeats.mayRepeat(failure))
                    throw;
                abandonBatch();
                returnToStart(failure);
            }
        }
    }

    // A batch ends after this many lines or this much time, whichever comes first, so Orb
    // users never wait long for the database. Its time counts from its first line, or from
    // the moment it took the write lock; on the embedded database, from the moment the lock
    // was taken after it was last left free for other writers.
    static constexpr int linesPerCommit = 20000;
    static constexpr int millisecondsPerCommit = 2000;
    // How long the write lock of the embedded database stays free when it is left to other
    // writers. A writer that waits for it tries again after sleeps growing up to 100 ms, so a
    // shorter gap would mostly fall between two of its tries.
    static constexpr int millisecondsBetweenBatches = 150;

private:
    struct Restartable {
        explicit Restartable(bool& flag) : flag_(flag) { flag_ = true; }
        ~Restartable() { flag_ = false; }
        bool& flag_;
    };

    bool trial() const { return mode_ == Mode::Trial; }
    bool batchDue() const;
    void commit();
    void batchStored();
    void takeWriteLock();
    void leaveGapIfDue();
    void lockAheadIfLikely();
    void restartUnderLock();
    void noteOtherWriters();
    void noteLookupsBegin();
    bool othersCommittedSinceLookups() const;
    void setUnitSavepoint();
    void released();
    void endReading() noexcept;
    void rollBackTrial() noexcept;

    DbConnection& connection_;
    Mode mode_;
    std::function<void(qint64)> batchEnded_;
    SystemWaitClock systemClock_;
    WaitClock* clock_ = &systemClock_;
    qint64 batchStart_ = 0;
    // When the write lock was last let go, and what the database's version was then.
    std::optional<qint64> releasedAt_;
    std::optional<quint64> versionAtRelease_;
    // Since when the embedded database's lock has been held, apart from moments between
    // batches too short for another writer; whether another writer committed between the last
    // two batches.
    qint64 lockedSince_ = 0;
    bool othersWrite_ = false;
    // The database's version when the unlocked unit's lookups began.
    std::optional<quint64> versionAtLookups_;
    // The last batch took the write lock: the next most likely writes too.
    bool lastBatchWrote_ = false;
    int gapBetweenBatches_ = millisecondsBetweenBatches;
    qint64 linesPerCommit_ = linesPerCommit;
    qint64 linesInBatch_ = 0;
    qint64 countedInBatch_ = 0;
    bool unitOpen_ = false;
    bool unitUnlocked_ = false;
    bool restartable_ = false;
    bool savepointSet_ = false;
    // The line in hand began the batch's transaction.
    bool batchBegunByUnit_ = false;
    // The batch's commit failed, and with it the batch.
    std::optional<BatchEnd> failedCommit_;
};

} // namespace morv
