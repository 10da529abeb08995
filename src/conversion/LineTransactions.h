#pragma once

#include <QElapsedTimer>

namespace morv {

class DbConnection;

// Makes every export line one unit of work: its rows are stored whole or not at all, also
// when the run fails or the process dies in the middle of the line. Lines are committed in
// batches for speed, each under a savepoint of its own; a failing line is rolled back to its
// savepoint and everything before it is committed.
class LineTransactions {
public:
    explicit LineTransactions(DbConnection& connection);
    ~LineTransactions();

    void beginLine();
    // counted: the line is one the run counts as imported.
    void endLine(bool counted = false);
    // The failing line's rows are undone and the lines before it kept. Never throws: the
    // failure that led here is the one to report. Answers how many counted lines were lost
    // with them: none, unless the batch itself could not be committed.
    qint64 abandonLine() noexcept;
    // Commits what is pending; called at the end of each pass.
    void commitPending();

    // A batch ends after this many lines or this much time, whichever comes first, so Orb
    // users never wait long for the database.
    static constexpr int linesPerCommit = 20000;
    static constexpr int millisecondsPerCommit = 2000;

private:
    DbConnection& connection_;
    QElapsedTimer batchAge_;
    int linesInBatch_ = 0;
    qint64 countedInBatch_ = 0;
    bool lineOpen_ = false;
    bool savepointSet_ = false;
};

} // namespace morv
