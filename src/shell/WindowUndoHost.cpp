#include "WindowUndoHost.h"

#include "FrmMainMorv.h"
#include "ImportUndo.h"
#include "RunEndText.h"
#include "RunLog.h"
#include "RunRelay.h"
#include "UndoRecord.h"

namespace morv {

WindowUndoHost::WindowUndoHost(FrmMainMorv& window, RunRelay& relay, RunLog& log,
                               const UndoRecord& record)
    : window_(window), relay_(relay), log_(log), record_(record),
      interaction_(window.interaction(), relay)
{
}

void WindowUndoHost::clearOutput()
{
    relay_.clearLog();
    relay_.setCounter(Counter::Addresses, QStringLiteral("0"));
    relay_.setCounter(Counter::Vehicles, QStringLiteral("0"));
}

void WindowUndoHost::writeLog(const QString& text)
{
    log_.write(text);
    relay_.writeLog(text);
}

void WindowUndoHost::writeLogLines(const QStringList& lines)
{
    log_.write(lines);
    for (const QString& line : lines)
        relay_.writeLog(line);
}

void WindowUndoHost::reportError(const Failure& failure, const QString& module,
                                 const QString& procedure)
{
    try {
        relay_.ask([&] { window_.reportError(failure, module, procedure); });
    } catch (...) {
        // The window is going and nobody is left to read the report.
    }
}

void WindowUndoHost::unitsDecided(const QList<UndoResult>& results)
{
    // Counted as the database holds it, as the conversion counts what it imported.
    const qint64 addresses = removedAddresses_;
    const qint64 vehicles = removedVehicles_;
    for (const UndoResult& result : results) {
        if (result.removed)
            ++(result.kind == UndoResult::Kind::Address ? removedAddresses_ : removedVehicles_);
    }
    if (removedAddresses_ != addresses)
        relay_.setCounter(Counter::Addresses, QString::number(removedAddresses_));
    if (removedVehicles_ != vehicles)
        relay_.setCounter(Counter::Vehicles, QString::number(removedVehicles_));
}

void WindowUndoHost::showFinalMessage(const QString& title, const QString& text)
{
    const QString shown = statistics_ ? text + undoEndText(*statistics_, record_) : text;
    const QString folder = record_.run().folder();
    relay_.ask([&] { window_.showRunEnd(title, shown, folder); });
}

} // namespace morv
