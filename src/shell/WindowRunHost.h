#pragma once

#include "ConversionHost.h"
#include "UserInteraction.h"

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
    // window: the window's own host, used on the window's thread only.
    WindowRunHost(FrmMainMorv& window, RunRelay& relay, RunLog& log, ConversionRecord& record);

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
    QString finalMessageNote() const override;

    // Whether the last input check let the run go on.
    bool inputAccepted() const { return inputAccepted_; }

private:
    class Interaction : public UserInteraction {
    public:
        Interaction(ConversionHost& window, RunRelay& relay) : window_(window), relay_(relay) {}
        void showMessage(const QString& title, const QString& text, MessageIcon icon) override;
        void beep() override;
        void setBusyCursor(bool busy) override;
        // The window's thread handles its own events; here the run only learns whether the
        // window is going.
        void processPendingEvents() override;

    private:
        ConversionHost& window_;
        RunRelay& relay_;
    };

    QString askPath(QString (ConversionHost::*path)() const) const;

    FrmMainMorv& window_;
    RunRelay& relay_;
    RunLog& log_;
    ConversionRecord& record_;
    Interaction interaction_;
    QString workFolder_;
    qint32 companyId_ = 0;
    bool inputAccepted_ = false;
    // The lines the run put into the reject file.
    qint64 rejected_ = 0;
    qint64 repeated_ = 0;
    qint64 setAside_ = 0;
    // The counters' texts as the run last set them; the boxes show them a moment later.
    QString countA_;
    QString countF_;
};

} // namespace morv
