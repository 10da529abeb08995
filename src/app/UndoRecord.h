#pragma once

#include "RunRecord.h"
#include "UndoReport.h"

#include <QJsonObject>

namespace morv {

class Clock;
class RunLog;
struct UndoStatistics;
enum class UndoOutcome;

// What an undo leaves of itself: its run's folder with UNDO.csv, its log and its summary, and the
// copy of the report in the work folder.
class UndoRecord {
public:
    UndoRecord(const QString& workFolder, const Clock& clock, RunLog& log);

    // The undo is asked for, on the database named.
    void prepare(bool trial, const QString& database);
    // It has its lock and begins, for this company.
    void undoStarted(qint32 companyId);
    void unitsDecided(const QList<UndoResult>& results) { report_.add(results); }
    // Its report is whole.
    void undoOver() { report_.endUndo(); }
    // It has ended so, with what it counted; one that never began leaves nothing.
    void ended(UndoOutcome outcome, const UndoStatistics& statistics);
    void close() { report_.close(); }

    const RunRecord& run() const { return run_; }
    const UndoReport& report() const { return report_; }

    // The counts of an undo for its summary, per pass as the batch converter prints them.
    static QJsonObject counts(const UndoStatistics& statistics);
    // The exit status of an undo that ended so.
    static int exitStatus(UndoOutcome outcome);

private:
    RunRecord run_;
    UndoReport report_;
};

} // namespace morv
