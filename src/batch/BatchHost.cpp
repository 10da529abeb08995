#include "BatchHost.h"

#include "BatchConverter.h"
#include "ConsoleText.h"
#include "MorvGlobal.h"
#include "StopSignals.h"

#include "ConversionRun.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace morv {

// A run's summary gives the exit status the batch converter ends with.
static_assert(completedExitStatus == ExitCompleted && failedExitStatus == ExitFailed &&
              stoppedExitStatus == ExitStopped && setAsideExitStatus == ExitSetAside);

namespace {
const QString windows1252Hint =
    QStringLiteral("Hinweis: Ist die Datei doch im Windows-Zeichensatz geschrieben, liest "
                   "--windows-1252 sie so.");
} // namespace

BatchHost::BatchHost(MorvGlobal& global, InputValues input, std::FILE* out, std::FILE* err)
    : global_(global), input_(std::move(input)), out_(out), err_(err),
      log_(global.workFolder(), global.clock()), record_(global.workFolder(), global.clock(), log_),
      progress_(err, out)
{
    // The time left takes in the phases ahead.
    const QString deferral =
        QDir(global.workFolder()).filePath(QString::fromLatin1(ConversionRun::deferralFileName));
    progress_.setWorkAhead(QFileInfo(input_.vehiclePath).size(),
                           [deferral] { return QFileInfo(deferral).size(); });
}

void BatchHost::runStarted()
{
    record_.runStarted(input_.addressPath, input_.vehiclePath, selectedCompanyId());
}

void BatchHost::lineRepeated(const LineResult& line, const QByteArray& rawLine)
{
    record_.lineRepeated(line, rawLine);
}

void BatchHost::lineSetAside(const LineResult& line, const QByteArray& rawLine)
{
    record_.lineSetAside(line, rawLine);
}

void BatchHost::linesDecided(const QList<LineResult>& lines)
{
    record_.linesDecided(lines);
}

void BatchHost::runOver(RunOutcome outcome, const RunStatistics& statistics)
{
    record_.runOver(outcome, statistics);
}

void BatchHost::lineSkipped(const QString& file, qint64 lineNumber, SkipReason reason,
                            const QByteArray& rawLine)
{
    record_.lineSkipped(file, lineNumber, reason, rawLine);
}

void BatchHost::progress(int phase, qint64 linesRead, qint64 bytesRead, qint64 bytesTotal)
{
    // Between two units: a stop asked for ends the run here.
    StopSignals::throwIfRequested();
    if (progress_.enabled())
        progress_.update(
            phase, linesRead, bytesRead, bytesTotal,
            counterText(phase == 3 ? Counter::Vehicles : Counter::Addresses).toLongLong());
}

bool BatchHost::checkInput()
{
    qint32 company = global_.selectedCompanyId();
    InputFindings findings;
    const bool valid = morv::checkInput(
        input_, company, global_.interaction(),
        [this](const Failure& failure, const QString& module, const QString& procedure) {
            global_.reportError(failure, module, procedure);
        },
        &findings);
    global_.setSelectedCompanyId(company);
    inputAccepted_ = valid;
    // The check's message names no item; a shell user has no window to look at.
    if (!valid && !findings.reasons.isEmpty())
        printLine(err_, QStringLiteral("Grund: ") + findings.reasons.join(QStringLiteral("; ")));
    if (!valid && findings.refusedAsUtf8)
        printLine(err_, windows1252Hint);
    for (const QString& warning : std::as_const(findings.warnings))
        printLine(err_, QStringLiteral("Warnung: ") + warning);
    return valid;
}

qint32 BatchHost::selectedCompanyId() const
{
    return global_.selectedCompanyId();
}

QString BatchHost::workFolder() const
{
    return global_.workFolder();
}

void BatchHost::writeLog(const QString& text)
{
    progress_.beforeLogLine();
    writeText(out_, text + u'\n');
    progress_.afterLogLine();
    log_.write(text);
    lastLogLine_ = text;
}

QString BatchHost::counterText(Counter counter) const
{
    return counter == Counter::Addresses ? countA_ : countF_;
}

void BatchHost::setCounterText(Counter counter, const QString& text)
{
    (counter == Counter::Addresses ? countA_ : countF_) = text;
}

void BatchHost::reportError(const Failure& failure, const QString& module, const QString& procedure)
{
    std::fflush(out_);
    progress_.clear();
    global_.reportError(failure, module, procedure);
}

UserInteraction& BatchHost::interaction()
{
    return global_.interaction();
}

} // namespace morv
