#include "ConversionJob.h"

#include "ConversionHost.h"
#include "ConversionRecord.h"
#include "DbConnection.h"
#include "MorvGlobal.h"
#include "NoStaffReason.h"
#include "TrialRunText.h"

namespace morv {

namespace {

const QString setAsideText = QStringLiteral("Fehlerhafte Zeilen werden ausgelassen");
const QString mostSetAsideText = QStringLiteral(", höchstens %1");

} // namespace

ConversionJob::ConversionJob(MorvGlobal& global, ConversionHost& host, ConversionRecord& record,
                             RunChoices choices)
    : global_(global), host_(host), record_(record), choices_(choices),
      run_(global.connection(), global.idGenerator(), global.clock(), host, vehicles_)
{
    run_.setTrialRun(choices.trial);
    run_.setBadLines(choices.badLines);
}

RunOutcome ConversionJob::run()
{
    record_.prepare(choices_.trial, global_.connection().target(), choices_.badLines.setAside);
    if (choices_.trial)
        host_.writeLog(trialRunText());
    if (choices_.badLines.setAside) {
        const std::optional<qint64> most = choices_.badLines.mostSetAside;
        host_.writeLog(setAsideText + (most ? mostSetAsideText.arg(*most) : QString()));
    }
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
