#pragma once

#include "RelayInteraction.h"
#include "UndoHost.h"

namespace morv {

class FrmMainMorv;
class RunLog;
class RunRelay;
class UndoRecord;
struct UndoStatistics;

// The window as the host of an undo on the database thread, as WindowRunHost is of a run: LOG.txt
// is written here, the log list and the counters (the addresses and vehicles removed, once the
// database holds it) reach the window through the relay, messages and error reports wait for
// the window's thread.
class WindowUndoHost : public UndoHost {
public:
    WindowUndoHost(FrmMainMorv& window, RunRelay& relay, RunLog& log, const UndoRecord& record);

    // The undo's counts, which its final message names.
    void setStatistics(const UndoStatistics* statistics) { statistics_ = statistics; }
    // A new log list and counters at 0, as a run begins.
    void clearOutput();

    void writeLog(const QString& text) override;
    void writeLogLines(const QStringList& lines) override;
    void reportError(const Failure& failure, const QString& module,
                     const QString& procedure) override;
    UserInteraction& interaction() override { return interaction_; }
    void unitsDecided(const QList<UndoResult>& results) override;
    void showFinalMessage(const QString& title, const QString& text) override;

private:
    FrmMainMorv& window_;
    RunRelay& relay_;
    RunLog& log_;
    const UndoRecord& record_;
    RelayInteraction interaction_;
    const UndoStatistics* statistics_ = nullptr;
    qint64 removedAddresses_ = 0;
    qint64 removedVehicles_ = 0;
};

} // namespace morv
