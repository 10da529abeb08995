#pragma once

#include "ConversionHost.h"
#include "ConversionRecord.h"
#include "InputCheck.h"
#include "ProgressLine.h"
#include "RunLog.h"

#include <cstdio>

namespace morv {

class MorvGlobal;

// The batch converter as the run's front end: log lines to stdout and LOG.txt, messages and
// reports to stderr, the counters kept as the window keeps them, in their text; the run's
// record in its folder.
class BatchHost : public ConversionHost {
public:
    BatchHost(MorvGlobal& global, InputValues input, std::FILE* out = stdout,
              std::FILE* err = stderr);

    bool checkInput() override;
    qint32 selectedCompanyId() const override;
    QString addressPath() const override { return input_.addressPath; }
    QString vehiclePath() const override { return input_.vehiclePath; }
    QString workFolder() const override;
    void writeLog(const QString& text) override;
    void clearLog() override {}
    QString counterText(Counter counter) const override;
    void setCounterText(Counter counter, const QString& text) override;
    void setConversionRunning(bool running) override { running_ = running; }
    bool isConversionRunning() const override { return running_; }
    void reportError(const Failure& failure, const QString& module,
                     const QString& procedure) override;
    UserInteraction& interaction() override;
    void runStarted() override;
    void runOver(RunOutcome outcome, const RunStatistics& statistics) override;
    void lineSkipped(const QString& file, qint64 lineNumber, SkipReason reason,
                     const QByteArray& rawLine) override;
    void lineRepeated(const LineResult& line, const QByteArray& rawLine) override;
    void lineSetAside(const LineResult& line, const QByteArray& rawLine) override;
    void linesDecided(const QList<LineResult>& lines) override;
    void holdLogFlushes(bool hold) override { log_.holdFlushes(hold); }
    void progress(int phase, qint64 linesRead, qint64 bytesRead, qint64 bytesTotal) override;

    // Whether the last input check let the run go on, and the last line logged.
    bool inputAccepted() const { return inputAccepted_; }
    const QString& lastLogLine() const { return lastLogLine_; }

    RunLog& runLog() { return log_; }
    ConversionRecord& record() { return record_; }
    const RejectFile& rejects() const { return record_.rejects(); }
    const MigrationReport& report() const { return record_.report(); }
    ProgressLine& progressLine() { return progress_; }

private:
    MorvGlobal& global_;
    InputValues input_;
    std::FILE* out_;
    std::FILE* err_;
    RunLog log_;
    ConversionRecord record_;
    ProgressLine progress_;
    QString countA_ = QStringLiteral("0");
    QString countF_ = QStringLiteral("0");
    bool running_ = false;
    bool inputAccepted_ = false;
    QString lastLogLine_;
};

} // namespace morv
