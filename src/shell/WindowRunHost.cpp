#include "WindowRunHost.h"

#include "ConversionRecord.h"
#include "Failure.h"
#include "FrmMainMorv.h"
#include "InputCheck.h"
#include "RunEndText.h"
#include "RunLog.h"
#include "RunRelay.h"
#include "TrialRunText.h"

namespace morv {

WindowRunHost::WindowRunHost(FrmMainMorv& window, RunRelay& relay, RunLog& log,
                             ConversionRecord& record, bool trial)
    : window_(window), relay_(relay), log_(log), record_(record),
      // Fixed at start-up, so it may be read from here.
      interaction_(window.interaction(), relay), workFolder_(window.workFolder()), trial_(trial)
{
}

bool WindowRunHost::checkInput()
{
    // The entries are the window's; the files are read here, on the run's thread, so that the
    // window stays free while a large export is checked. The messages go to the window.
    InputValues input;
    qint32 company = 0;
    relay_.ask([&] {
        input = window_.inputValues();
        company = window_.selectedCompanyId();
        countA_ = window_.counterText(Counter::Addresses);
        countF_ = window_.counterText(Counter::Vehicles);
    });
    const bool valid = checkInputInMessages(
        input, company, interaction_,
        [this](const Failure& failure, const QString& module, const QString& procedure) {
            reportError(failure, module, procedure);
        });
    relay_.ask([&] { window_.setSelectedCompanyId(company); });
    companyId_ = company;
    inputAccepted_ = valid;
    return valid;
}

QString WindowRunHost::askPath(QString (ConversionHost::*path)() const) const
{
    QString value;
    relay_.ask([&] { value = (window_.*path)(); });
    return value;
}

QString WindowRunHost::addressPath() const
{
    return askPath(&ConversionHost::addressPath);
}

QString WindowRunHost::vehiclePath() const
{
    return askPath(&ConversionHost::vehiclePath);
}

void WindowRunHost::writeLog(const QString& text)
{
    log_.write(text);
    relay_.writeLog(text);
}

void WindowRunHost::holdLogFlushes(bool hold)
{
    log_.holdFlushes(hold);
}

void WindowRunHost::clearLog()
{
    relay_.clearLog();
    // Said before the run cleared the list, and in LOG.txt already.
    if (trial_)
        relay_.writeLog(trialRunText());
}

QString WindowRunHost::counterText(Counter counter) const
{
    return counter == Counter::Addresses ? countA_ : countF_;
}

void WindowRunHost::setCounterText(Counter counter, const QString& text)
{
    (counter == Counter::Addresses ? countA_ : countF_) = text;
    relay_.setCounter(counter, text);
}

void WindowRunHost::setConversionRunning(bool running)
{
    // The window keeps the flag so that its close guard reads it at once.
    window_.setConversionRunning(running);
}

bool WindowRunHost::isConversionRunning() const
{
    return window_.isConversionRunning();
}

void WindowRunHost::reportError(const Failure& failure, const QString& module,
                                const QString& procedure)
{
    try {
        relay_.ask([&] { window_.reportError(failure, module, procedure); });
    } catch (...) {
        // The window is going and nobody is left to read the report; a run ended that way
        // ended by the person's wish.
    }
}

void WindowRunHost::runStarted()
{
    record_.runStarted(addressPath(), vehiclePath(), companyId_);
}

void WindowRunHost::lineSkipped(const QString& file, qint64 lineNumber, SkipReason reason,
                                const QByteArray& rawLine)
{
    record_.lineSkipped(file, lineNumber, reason, rawLine);
}

void WindowRunHost::lineRepeated(const LineResult& line, const QByteArray& rawLine)
{
    record_.lineRepeated(line, rawLine);
}

void WindowRunHost::lineSetAside(const LineResult& line, const QByteArray& rawLine)
{
    record_.lineSetAside(line, rawLine);
}

void WindowRunHost::showFinalMessage(const QString& title, const QString& text)
{
    const QString shown = text + conversionEndText(statistics_, record_);
    const QString folder = record_.run().folder();
    relay_.ask([&] { window_.showRunEnd(title, shown, folder); });
}

void WindowRunHost::linesDecided(const QList<LineResult>& lines)
{
    record_.linesDecided(lines);
}

void WindowRunHost::runOver(RunOutcome outcome, const RunStatistics& statistics)
{
    statistics_ = statistics;
    record_.runOver(outcome, statistics);
}

void WindowRunHost::progress(int, qint64, qint64, qint64)
{
    // Once per line read: a window that is going ends the run at its line.
    relay_.throwIfClosed();
}

} // namespace morv
