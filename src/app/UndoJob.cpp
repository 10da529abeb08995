#include "UndoJob.h"

#include "DbConnection.h"
#include "MorvGlobal.h"
#include "TrialRunText.h"
#include "UndoRecord.h"

namespace morv {

UndoJob::UndoJob(MorvGlobal& global, UndoHost& host, UndoRecord& record, qint32 companyId,
                 bool trial)
    : global_(global), record_(record), companyId_(companyId), trial_(trial),
      host_(host, record, companyId), undo_(global.connection(), host_)
{
    undo_.setTrialRun(trial);
}

UndoOutcome UndoJob::run()
{
    record_.prepare(trial_, global_.connection().target());
    if (trial_)
        host_.writeLog(trialRunText());
    const UndoOutcome outcome = undo_.run(companyId_);
    record_.ended(outcome, undo_.statistics());
    return outcome;
}

void UndoJob::RecordedHost::undoStarted()
{
    record_.undoStarted(companyId_);
    face_.undoStarted();
}

void UndoJob::RecordedHost::undoOver()
{
    record_.undoOver();
    face_.undoOver();
}

void UndoJob::RecordedHost::unitsDecided(const QList<UndoResult>& results)
{
    record_.unitsDecided(results);
    face_.unitsDecided(results);
}

} // namespace morv
