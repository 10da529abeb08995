#pragma once

#include <QElapsedTimer>
#include <functional>

namespace morv {

class DbConnection;

// Makes every export line one unit of work: its rows are stored whole or not at all, also
// when the run fails or the process dies in the middle of the line. Lines are committed in
// batches for speed, each under a savepoint of its own; a failing line is rolled back to its
// savepoint and everything before it is committed.
//
// In a trial run the whole run is one transaction that is never committed: a failing line
// is still rolled back to its savepoint, and at the end, on every way out, everything is
// rolled back. Batches still end where a real run would commit them.
class LineTransactions {
public:
    enum class Mode { Store, Trial };

    explicit LineTransactions(DbConnection& connection, Mode mode = Mode::Store);
    ~LineTransactions();

    // Runs when a batch's lines are stored; in a trial run, where a real run would store
    // them. Not when the batch is lost.
    void setBatchEnded(std::function<void()> hook) { batchEnded_ = std::move(hook); }

    void beginLine();
    // counted: the line is one the run counts as imported.
    void endLine(bool counted = false);
    // The failing line's rows are undone and the lines before it kept. Never throws: the
    // failure that led here is the one to report. Answers how many counted lines were lost
    // with them: none, unless the batch itself could not be committed.
    qint64 abandonLine() noexcept;
    // Commits what is pending; called at the end of each pass.
    void commitPending();
    // Ends the run's last batch: commits it, or in a trial run rolls the whole run back.
    void endRun();

    // A batch ends after this many lines or this much time, whichever comes first, so Orb
    // users never wait long for the database.
    static constexpr int linesPerCommit = 20000;
    static constexpr int millisecondsPerCommit = 2000;

private:
    bool trial() const { return mode_ == Mode::Trial; }
    void endBatch();
    void rollBackTrial() noexcept;

    DbConnection& connection_;
    Mode mode_;
    std::function<void()> batchEnded_;
    QElapsedTimer batchAge_;
    int linesInBatch_ = 0;
    qint64 countedInBatch_ = 0;
    bool lineOpen_ = false;
    bool savepointSet_ = false;
};

} // namespace morv
