#include "LineTransactions.h"

#include "DbConnection.h"

namespace morv {

namespace {
const QString savepointName = QStringLiteral("morvline");
}

LineTransactions::LineTransactions(DbConnection& connection) : connection_(connection) {}

LineTransactions::~LineTransactions()
{
    if (lineOpen_)
        abandonLine();
    else if (connection_.inTransaction()) {
        try {
            connection_.commitTransaction();
        } catch (...) {
            // Destructors run on the way out of a failure; that failure is reported.
        }
    }
}

void LineTransactions::beginLine()
{
    // A due batch is committed before the next line begins, never at the end of a line that
    // is then counted: a failing commit must find the line's rows still its own.
    if (connection_.inTransaction() &&
        (linesInBatch_ >= linesPerCommit || batchAge_.elapsed() >= millisecondsPerCommit))
        commitPending();
    if (!connection_.inTransaction()) {
        connection_.beginTransaction();
        batchAge_.start();
        linesInBatch_ = 0;
    }
    connection_.setSavepoint(savepointName);
    lineOpen_ = true;
}

void LineTransactions::endLine()
{
    connection_.releaseSavepoint(savepointName);
    lineOpen_ = false;
    ++linesInBatch_;
}

void LineTransactions::abandonLine() noexcept
{
    const bool lineWasOpen = lineOpen_;
    lineOpen_ = false;
    if (!connection_.inTransaction())
        return;
    try {
        if (lineWasOpen) {
            connection_.rollbackToSavepoint(savepointName);
            connection_.releaseSavepoint(savepointName);
        }
        connection_.commitTransaction();
    } catch (...) {
        // The connection is in no state to keep the batch; give it all up rather than
        // risk a partial line.
        try {
            connection_.rollbackTransaction();
        } catch (...) {
        }
    }
}

void LineTransactions::commitPending()
{
    if (connection_.inTransaction())
        connection_.commitTransaction();
    linesInBatch_ = 0;
}

} // namespace morv
