#pragma once

#include "ConversionHost.h"
#include "InputCheck.h"
#include "RunLog.h"

#include <cstdio>

namespace morv {

class MorvGlobal;

// The batch converter as the run's front end: log lines to stdout and LOG.txt, messages and
// reports to stderr, the counters kept as the window keeps them, in their text.
class BatchHost : public ConversionHost {
public:
    BatchHost(MorvGlobal& global, InputValues input, std::FILE* out = stdout);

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

    RunLog& runLog() { return log_; }

private:
    MorvGlobal& global_;
    InputValues input_;
    std::FILE* out_;
    RunLog log_;
    QString countA_ = QStringLiteral("0");
    QString countF_ = QStringLiteral("0");
    bool running_ = false;
};

} // namespace morv
