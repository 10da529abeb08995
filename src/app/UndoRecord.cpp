#include "UndoRecord.h"

#include "ImportUndo.h"

#include <QDir>

namespace morv {

namespace {

QJsonObject passCounts(const UndoPassStatistics& pass)
{
    return QJsonObject{
        {QStringLiteral("considered"), pass.considered},
        {QStringLiteral("removed"), pass.removed},
        {QStringLiteral("kept"), pass.considered - pass.removed},
        {QStringLiteral("statements"), qint64(pass.statements)},
        {QStringLiteral("milliseconds"), pass.milliseconds},
    };
}

} // namespace

UndoRecord::UndoRecord(const QString& workFolder, const Clock& clock, RunLog& log)
    : run_(workFolder, clock, log), report_(workFolder)
{
}

void UndoRecord::prepare(bool trial, const QString& database)
{
    run_.prepare(trial ? RunKind::UndoTrialRun : RunKind::Undo, database);
}

void UndoRecord::undoStarted(qint32 companyId)
{
    run_.open();
    report_.startUndo(run_.folder(), run_.copyNote());
    const auto native = [](const QString& path) {
        return path.isEmpty() ? QString() : QDir::toNativeSeparators(path);
    };
    run_.describe(QJsonObject{
        {QStringLiteral("company"), companyId},
        {QStringLiteral("files"),
         QJsonObject{
             {QStringLiteral("report"), native(report_.path())},
             {QStringLiteral("log"), native(run_.filePath(RunRecord::logFileName))},
         }},
    });
}

void UndoRecord::ended(UndoOutcome outcome, const UndoStatistics& statistics)
{
    run_.end(exitStatus(outcome), counts(statistics));
}

int UndoRecord::exitStatus(UndoOutcome outcome)
{
    switch (outcome) {
    case UndoOutcome::Completed:
        return completedExitStatus;
    case UndoOutcome::Stopped:
        return stoppedExitStatus;
    case UndoOutcome::Failed:
        break;
    }
    return failedExitStatus;
}

QJsonObject UndoRecord::counts(const UndoStatistics& s)
{
    return QJsonObject{
        {QStringLiteral("passes"),
         QJsonObject{
             {QStringLiteral("vehicles"), passCounts(s.vehicles)},
             {QStringLiteral("addresses"), passCounts(s.addresses)},
         }},
        {QStringLiteral("totals"),
         QJsonObject{
             {QStringLiteral("removedAddresses"), s.addresses.removed},
             {QStringLiteral("removedVehicles"), s.vehicles.removed},
         }},
    };
}

} // namespace morv
