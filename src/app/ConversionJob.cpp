#include "ConversionJob.h"

#include "ConversionHost.h"
#include "MorvGlobal.h"
#include "NoStaffReason.h"
#include "TrialRunText.h"

namespace morv {

ConversionJob::ConversionJob(MorvGlobal& global, ConversionHost& host, bool trial)
    : global_(global), host_(host), trial_(trial),
      run_(global.connection(), global.idGenerator(), global.clock(), host, vehicles_)
{
    run_.setTrialRun(trial);
}

RunOutcome ConversionJob::run()
{
    if (trial_)
        host_.writeLog(trialRunText());
    outcome_ = run_.run();
    return outcome_;
}

QString ConversionJob::noStaffReason(bool inputAccepted) const
{
    if (outcome_ != RunOutcome::NotStarted || !inputAccepted)
        return QString();
    return whyNoStaff(global_.connection(), host_.selectedCompanyId());
}

} // namespace morv
