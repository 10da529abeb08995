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
        // Lines a run sets aside and goes on; none so far.
        {QStringLiteral("setAside"), 0},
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

void ConversionRecord::prepare(bool trial, const QString& database)
{
    run_.prepare(trial ? RunKind::TrialRun : RunKind::Conversion, database);
}

void ConversionRecord::runStarted(const QString& addressPath, const QString& vehiclePath,
                                  qint32 companyId)
{
    run_.open();
    rejects_.startRun(run_.folder(), run_.copyNote());
    report_.startRun(run_.folder(), run_.copyNote());
    run_.describe(QJsonObject{
        {QStringLiteral("company"), companyId},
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

void ConversionRecord::linesDecided(const QList<LineResult>& lines)
{
    // The batch's reject entries came just before: both files as far as the database.
    rejects_.sync();
    report_.add(lines);
}

void ConversionRecord::runOver(RunOutcome outcome, const RunStatistics& statistics)
{
    report_.endRun();
    run_.end(outcome == RunOutcome::Completed ? completedExitStatus
             : outcome == RunOutcome::Stopped ? stoppedExitStatus
                                              : failedExitStatus,
             counts(statistics));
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
             {QStringLiteral("setAside"), 0},
         }},
    };
}

} // namespace morv
