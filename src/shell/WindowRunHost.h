#pragma once

#include "ConversionHost.h"
#include "RelayInteraction.h"
#include "RunStatistics.h"

namespace morv {

class ConversionRecord;
class FrmMainMorv;
class RunLog;
class RunRelay;

// The window as the host of a run on the database thread. LOG.txt and the run's record
// (its folder, REJECTS.txt and MIGRATION.csv with their copies) are written here, on the run's
// thread, as the run goes; the log list, the counters, the busy cursor and the beeps reach the
// window through the relay at a rate a person can follow; the input check, the paths, the
// messages and the error reports are handed to the window's thread while the run waits. While
// the run is active, the files are the run's alone.
class WindowRunHost : public ConversionHost {
public:
    // window: the window's own host, used on the window's thread only. trial: the run is a
    // trial, whose log list begins with the line that says so, as its log does.
    WindowRunHost(FrmMainMorv& window, RunRelay& relay, RunLog& log, ConversionRecord& record,
                  bool trial = false);

    bool checkInput() override;
    qint32 selectedCompanyId() const override { return companyId_; }
    QString addressPath() const override;
    QString vehiclePath() const override;
    QString workFolder() const override { return workFolder_; }
    void writeLog(const QString& text) override;
    void clearLog() override;
    QString counterText(Counter counter) const override;
    void setCounterText(Counter counter, const QString& text) override;
    void setConversionRunning(bool running) override;
    bool isConversionRunning() const override;
    void reportError(const Failure& failure, const QString& module,
                     const QString& procedure) override;
    UserInteraction& interaction() override { return interaction_; }
    void runStarted() override;
    void runOver(RunOutcome outcome, const RunStatistics& statistics) override;
    void lineSkipped(const QString& file, qint64 lineNumber, SkipReason reason,
                     const QByteArray& rawLine) override;
    void lineRepeated(const LineResult& line, const QByteArray& rawLine) override;
    void lineSetAside(const LineResult& line, const QByteArray& rawLine) override;
    void linesDecided(const QList<LineResult>& lines) override;
    void holdLogFlushes(bool hold) override;
    void progress(int phase, qint64 linesRead, qint64 bytesRead, qint64 bytesTotal) override;
    // The run's text, then what it counted and where its reports are, with the way to them.
    void showFinalMessage(const QString& title, const QString& text) override;

    // Whether the last input check let the run go on.
    bool inputAccepted() const { return inputAccepted_; }

private:
    QString askPath(QString (ConversionHost::*path)() const) const;

    FrmMainMorv& window_;
    RunRelay& relay_;
    RunLog& log_;
    ConversionRecord& record_;
    RelayInteraction interaction_;
    QString workFolder_;
    bool trial_;
    qint32 companyId_ = 0;
    bool inputAccepted_ = false;
    RunStatistics statistics_;
    // The counters' texts as the run last set them; the boxes show them a moment later.
    QString countA_;
    QString countF_;
};

} // namespace morv
