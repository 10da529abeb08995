#pragma once

#include "ConversionHost.h"
#include "MigrationReport.h"
#include "RejectFile.h"
#include "RunRecord.h"

#include <QJsonObject>

namespace morv {

class Clock;
class RunLog;
struct RunStatistics;

// What a conversion leaves of itself, the same from either front end: its run's folder with
// MIGRATION.csv, REJECTS.txt, its log and its summary, and the copies of the two reports in the
// work folder. The front end's host hands on what the run tells it.
class ConversionRecord {
public:
    ConversionRecord(const QString& workFolder, const Clock& clock, RunLog& log);

    // The conversion is asked for, on the database named; setAside: bad lines are set aside.
    void prepare(bool trial, const QString& database, bool setAside = false);
    // The run begins with these files and this company.
    void runStarted(const QString& addressPath, const QString& vehiclePath, qint32 companyId);
    void lineSkipped(const QString& file, qint64 lineNumber, SkipReason reason,
                     const QByteArray& rawLine);
    void lineRepeated(const LineResult& line, const QByteArray& rawLine);
    void lineSetAside(const LineResult& line, const QByteArray& rawLine);
    void linesDecided(const QList<LineResult>& lines);
    // The run has ended so, with what it counted.
    void runOver(RunOutcome outcome, const RunStatistics& statistics);
    // The run did not begin: nothing of it is kept.
    void release() { run_.release(); }
    void close();

    const RunRecord& run() const { return run_; }
    const MigrationReport& report() const { return report_; }
    const RejectFile& rejects() const { return rejects_; }

    // The counts of a run for its summary, per phase as the batch converter prints them.
    static QJsonObject counts(const RunStatistics& statistics);
    // The exit status of a run that ended so.
    static int exitStatus(RunOutcome outcome, const RunStatistics& statistics);

private:
    RunRecord run_;
    MigrationReport report_;
    RejectFile rejects_;
    bool setAside_ = false;
};

} // namespace morv
