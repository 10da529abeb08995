#include "ConversionRecord.h"

#include "RunStatistics.h"

#include <QDir>

namespace morv {

namespace {

QJsonObject phaseCounts(const PhaseStatistics& phase)
{
    return QJsonObject{
        {QStringLiteral("read"), phase.lines},
        {QStringLiteral("imported"), phase.imported},
        {QStringLiteral("convertedBefore"), phase.convertedBefore},
        {QStringLiteral("repeated"), phase.repeated},
        {QStringLiteral("deferred"), phase.deferred},
        {QStringLiteral("reKeyed"), phase.reKeyed},
        {QStringLiteral("rejected"), phase.skipped},
        {QStringLiteral("withoutOwner"), phase.withoutOwner},
        {QStringLiteral("importedBefore"), phase.importedBefore},
        {QStringLiteral("setAside"), phase.setAside},
        {QStringLiteral("statements"), qint64(phase.statements)},
        {QStringLiteral("milliseconds"), phase.milliseconds},
    };
}

QString nativePath(const QString& path)
{
    return path.isEmpty() ? QString() : QDir::toNativeSeparators(path);
}

} // namespace

ConversionRecord::ConversionRecord(const QString& workFolder, const Clock& clock, RunLog& log)
    : run_(workFolder, clock, log), report_(workFolder), rejects_(workFolder)
{
}

void ConversionRecord::prepare(bool trial, const QString& database, bool setAside)
{
    run_.prepare(trial ? RunKind::TrialRun : RunKind::Conversion, database);
    setAside_ = setAside;
}

void ConversionRecord::runStarted(const QString& addressPath, const QString& vehiclePath,
                                  qint32 companyId)
{
    run_.open();
    rejects_.startRun(run_.folder(), run_.copyNote());
    report_.startRun(run_.folder(), run_.copyNote());
    run_.describe(QJsonObject{
        {QStringLiteral("company"), companyId},
        // Whether a bad line is set aside or ends the run; a trial run goes on past them all.
        {QStringLiteral("badLinesSetAside"), setAside_ || run_.isTrialRun()},
        {QStringLiteral("files"),
         QJsonObject{
             {QStringLiteral("addresses"), nativePath(addressPath)},
             {QStringLiteral("vehicles"), nativePath(vehiclePath)},
             {QStringLiteral("report"), nativePath(report_.path())},
             {QStringLiteral("rejects"), nativePath(rejects_.path())},
             {QStringLiteral("log"), nativePath(run_.filePath(RunRecord::logFileName))},
         }},
    });
}

void ConversionRecord::lineSkipped(const QString& file, qint64 lineNumber, SkipReason reason,
                                   const QByteArray& rawLine)
{
    rejects_.add(file, lineNumber, reason, rawLine);
}

void ConversionRecord::lineRepeated(const LineResult& line, const QByteArray& rawLine)
{
    rejects_.addRepeated(line, rawLine);
}

void ConversionRecord::lineSetAside(const LineResult& line, const QByteArray& rawLine)
{
    rejects_.addSetAside(line, rawLine);
}

void ConversionRecord::linesDecided(const QList<LineResult>& lines)
{
    // The batch's reject entries came just before: both files as far as the database.
    rejects_.sync();
    report_.add(lines);
}

void ConversionRecord::runOver(RunOutcome outcome, const RunStatistics& statistics)
{
    report_.endRun();
    run_.end(exitStatus(outcome, statistics), counts(statistics));
}

int ConversionRecord::exitStatus(RunOutcome outcome, const RunStatistics& statistics)
{
    switch (outcome) {
    case RunOutcome::Completed:
        return statistics.setAside() > 0 ? setAsideExitStatus : completedExitStatus;
    case RunOutcome::Stopped:
        return stoppedExitStatus;
    case RunOutcome::NotStarted:
    case RunOutcome::Failed:
        break;
    }
    return failedExitStatus;
}

void ConversionRecord::close()
{
    rejects_.close();
    report_.close();
}

QJsonObject ConversionRecord::counts(const RunStatistics& s)
{
    const qint64 rejected = s.addressPass1.skipped + s.addressPass2.skipped + s.vehicles.skipped;
    return QJsonObject{
        {QStringLiteral("phases"),
         QJsonObject{
             {QStringLiteral("addressPass1"), phaseCounts(s.addressPass1)},
             {QStringLiteral("addressPass2"), phaseCounts(s.addressPass2)},
             {QStringLiteral("vehicles"), phaseCounts(s.vehicles)},
         }},
        {QStringLiteral("totals"),
         QJsonObject{
             {QStringLiteral("importedAddresses"),
              s.addressPass1.imported + s.addressPass2.imported},
             {QStringLiteral("importedVehicles"), s.vehicles.imported},
             {QStringLiteral("rejected"), rejected},
             {QStringLiteral("setAside"), s.setAside()},
         }},
    };
}

} // namespace morv
