#pragma once

#include <QByteArray>
#include <QString>

namespace morv {

class Failure;
class UserInteraction;

enum class Counter { Addresses, Vehicles };

// Why a line was skipped without a log line.
enum class SkipReason { KeyNotNumeric, VehicleFieldCount };

// What the conversion run needs from the front end that drives it: the window or the batch
// converter. The run includes no widget header; everything it shows goes through here.
class ConversionHost {
public:
    virtual ~ConversionHost() = default;

    // The input check with the front end's company and paths; sets the selected company.
    virtual bool checkInput() = 0;
    virtual qint32 selectedCompanyId() const = 0;
    // The paths as they stand at the moment of asking.
    virtual QString addressPath() const = 0;
    virtual QString vehiclePath() const = 0;
    // The folder of LOG.txt and addrtemp.
    virtual QString workFolder() const = 0;

    virtual void writeLog(const QString& text) = 0;
    virtual void clearLog() = 0;
    // The counters live in their boxes' text.
    virtual QString counterText(Counter counter) const = 0;
    virtual void setCounterText(Counter counter, const QString& text) = 0;
    virtual void setConversionRunning(bool running) = 0;
    virtual bool isConversionRunning() const = 0;

    // ReportError with the given module and procedure.
    virtual void reportError(const Failure& failure, const QString& module,
                             const QString& procedure) = 0;
    virtual UserInteraction& interaction() = 0;

    // The run has passed its input check and begins; the front ends start a new reject file.
    virtual void runStarted() {}
    // A line skipped with only a beep; the front ends keep it in the reject file.
    virtual void lineSkipped(const QString& file, qint64 lineNumber, SkipReason reason,
                             const QByteArray& rawLine)
    {
        Q_UNUSED(file)
        Q_UNUSED(lineNumber)
        Q_UNUSED(reason)
        Q_UNUSED(rawLine)
    }
    // Progress of the pass in hand, called once per line read.
    virtual void progress(int phase, qint64 bytesRead, qint64 bytesTotal)
    {
        Q_UNUSED(phase)
        Q_UNUSED(bytesRead)
        Q_UNUSED(bytesTotal)
    }
};

} // namespace morv
