#pragma once

#include <QtGlobal>

namespace morv {

class DbConnection;
class UndoHost;

// What an undo did, counted once the database holds it (in a trial run: would hold it).
struct UndoStatistics {
    qint64 addresses = 0;
    qint64 addressesRemoved = 0;
    qint64 vehicles = 0;
    qint64 vehiclesRemoved = 0;
    quint64 statements = 0;
    qint64 milliseconds = 0;
};

enum class UndoOutcome { Completed, Failed };

// Takes back what earlier conversions imported for one company: its vehicles, then the
// addresses linked to it, each set in one unit of work as a set of export lines is in a
// conversion, batches committed as they are there. A kill at any moment leaves whole addresses and
// vehicles; running it again completes it. It takes the lock that keeps a second conversion off the
// database.
class ImportUndo {
public:
    ImportUndo(DbConnection& connection, UndoHost& host);

    // Everything done in one transaction that is rolled back at the end.
    void setTrialRun(bool trial) { trialRun_ = trial; }
    UndoOutcome run(qint32 companyId);
    const UndoStatistics& statistics() const { return statistics_; }

    // Addresses (with their vehicles) or vehicles per set.
    static constexpr int unitsPerSet = 500;
    static constexpr const char* moduleName = "ImportUndo";
    static constexpr const char* procedureName = "undoImport";

private:
    DbConnection& connection_;
    UndoHost& host_;
    bool trialRun_ = false;
    UndoStatistics statistics_;
};

} // namespace morv
