#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <functional>

namespace morv {

class DbConnection;
class Failure;
class UndoHost;
class UndoSet;
struct SetOutcome;
struct StoredRow;
struct UndoInHand;
struct WrittenTable;

// What one pass of an undo did: its vehicles or addresses counted once the database holds
// their outcome (in a trial run: would hold it), its statements and time. The vehicle pass
// counts from the undo's start, the address pass to its end.
struct UndoPassStatistics {
    qint64 considered = 0;
    qint64 removed = 0;
    quint64 statements = 0;
    qint64 milliseconds = 0;
};

struct UndoStatistics {
    UndoPassStatistics vehicles;
    UndoPassStatistics addresses;
};

// Stopped: asked to stop, it ended after the set in hand as a failure would, without a report.
enum class UndoOutcome { Completed, Failed, Stopped };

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
    // The steps of an undo: wait for other runs and begin, the pages of a pass, one set, the
    // end.
    void beginUndo(UndoInHand& undo);
    // One pass: the table whose rows it takes, in the order of a column, how a set takes them,
    // and what its log says of a batch done again (with the number of its first unit).
    struct UndoPass {
        const WrittenTable& table;
        QString orderColumn;
        void (UndoSet::*take)(const QList<StoredRow>&);
        QString repeatedText;
    };
    void runPass(UndoInHand& undo, const UndoPass& pass);
    // batchBegins: the set begins a batch.
    SetOutcome runSet(UndoInHand& undo, const std::function<void()>& batchBegins,
                      const std::function<SetOutcome()>& work);
    void showFinalMessage();
    void endFailedUndo(UndoInHand& undo, const Failure& failure);

    DbConnection& connection_;
    UndoHost& host_;
    bool trialRun_ = false;
    UndoStatistics statistics_;
};

} // namespace morv
