#include "ConversionJob.h"

#include "ConversionHost.h"
#include "ConversionRecord.h"
#include "DbConnection.h"
#include "MorvGlobal.h"
#include "NoStaffReason.h"
#include "TrialRunText.h"

namespace morv {

ConversionJob::ConversionJob(MorvGlobal& global, ConversionHost& host, ConversionRecord& record,
                             bool trial)
    : global_(global), host_(host), record_(record), trial_(trial),
      run_(global.connection(), global.idGenerator(), global.clock(), host, vehicles_)
{
    run_.setTrialRun(trial);
}

RunOutcome ConversionJob::run()
{
    record_.prepare(trial_, global_.connection().target());
    if (trial_)
        host_.writeLog(trialRunText());
    outcome_ = run_.run();
    // A run refused before it began leaves no record of its own.
    if (outcome_ == RunOutcome::NotStarted)
        record_.release();
    return outcome_;
}

QString ConversionJob::noStaffReason(bool inputAccepted) const
{
    if (outcome_ != RunOutcome::NotStarted || !inputAccepted)
        return QString();
    return whyNoStaff(global_.connection(), host_.selectedCompanyId());
}

} // namespace morv
