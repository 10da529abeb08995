#pragma once

#include "UserInteraction.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace morv {

class Failure;
struct RunStatistics;

enum class Counter { Addresses, Vehicles };

// How a run ended, for the batch converter's exit status and the run's record.
enum class RunOutcome {
    Completed,  // ended with the final message
    NotStarted, // the input check, the default-staff lookup, or a run already active
    Failed,     // a failure ended it through the common error path
    // Asked to stop: ended after the unit in hand as a failure would, without a report.
    Stopped,
};

// Why a line was skipped without a log line.
enum class SkipReason { KeyNotNumeric, VehicleFieldCount, VehicleLineTooLong };

// What became of an export line that did something or was refused.
enum class LineOutcome {
    Imported,
    ConvertedBefore,
    NewKey, // imported under a new key: another Orb address holds its export key
    WithoutOwner,
    VehicleImportedBefore,
    Rejected, // skipped with only a beep, as in the reject file
    // Converted before (imported before) by an earlier line of the same file: its key (its
    // vehicle) stands twice in the export. Also in the reject file.
    RepeatedKey,
    RepeatedVehicle,
    // A bad line, left out: nothing of it is written; its reason says why. Also in the reject
    // file.
    SetAside,
};

struct LineResult {
    // The export file and the line's number in it; a line deferred to the second address
    // pass keeps its DebiAddr line.
    QString file;
    qint64 lineNumber = 0;
    // Field 0 as decoded: the export key of an address, the owner key of a vehicle.
    QString exportKey;
    LineOutcome outcome = LineOutcome::Imported;
    // The key written: AdreAddrId of an address, FahrFahrzeugID of a vehicle.
    std::optional<qint32> orbKey;
    // The address's name, or the vehicle's plate.
    QString name;
    // Of a repeated key or vehicle: the earlier line of the same file that holds it.
    qint64 firstLine = 0;
    // Of a line set aside: why the target cannot take it.
    QString reason = {};
};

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

    // The run has passed its input check and found its default staff member, and begins;
    // the front ends start the run's reports.
    virtual void runStarted() {}
    // The run has ended (completed, failed or stopped), with its final message or its report
    // still to come: everything it stored is told, and its statistics are whole. The front ends
    // mark their reports whole; a report of a run that was killed stays marked unfinished.
    virtual void runOver(RunOutcome outcome, const RunStatistics& statistics)
    {
        Q_UNUSED(outcome)
        Q_UNUSED(statistics)
    }
    // A line skipped with only a beep; the front ends keep it in the reject file. An
    // over-long line comes as its first kilobyte.
    virtual void lineSkipped(const QString& file, qint64 lineNumber, SkipReason reason,
                             const QByteArray& rawLine)
    {
        Q_UNUSED(file)
        Q_UNUSED(lineNumber)
        Q_UNUSED(reason)
        Q_UNUSED(rawLine)
    }
    // A line whose key (or vehicle) an earlier line of its file holds; the front ends keep it
    // in the reject file. In the second address pass the line is named by its DebiAddr line
    // and comes as the deferral file holds it.
    virtual void lineRepeated(const LineResult& line, const QByteArray& rawLine)
    {
        Q_UNUSED(line)
        Q_UNUSED(rawLine)
    }
    // A bad line the run left out and went on past; the front ends keep it in the reject file.
    virtual void lineSetAside(const LineResult& line, const QByteArray& rawLine)
    {
        Q_UNUSED(line)
        Q_UNUSED(rawLine)
    }
    // The results of lines whose rows are stored (in a trial run: would be stored), in the
    // order the lines were decided, handed over batch by batch as soon as the database has
    // committed the batch, the batch's skipped, repeated and set aside lines just before. An
    // imported line of a batch that could not be stored, or whose commit failed with the
    // connection, and a line that ended the run, are not among them.
    virtual void linesDecided(const QList<LineResult>& lines) { Q_UNUSED(lines) }
    // A set of lines the database refused, for the reason given: the set was undone and its
    // lines are done again one by one, each of which may still go through.
    virtual void setRefused(const Failure& reason) { Q_UNUSED(reason) }
    // The log lines of a stored set come one after the other, between hold and release: a
    // front end may write them out together at the release.
    virtual void holdLogFlushes(bool hold) { Q_UNUSED(hold) }
    // The message that ends a run which completed; a front end that shows no summary says
    // more after its text.
    virtual void showFinalMessage(const QString& title, const QString& text)
    {
        interaction().showMessage(title, text, MessageIcon::Information);
    }
    // Progress of the pass in hand, called once per line read, or once per set of lines:
    // linesRead and bytesRead count the pass's file from its start.
    virtual void progress(int phase, qint64 linesRead, qint64 bytesRead, qint64 bytesTotal)
    {
        Q_UNUSED(phase)
        Q_UNUSED(linesRead)
        Q_UNUSED(bytesRead)
        Q_UNUSED(bytesTotal)
    }
};

} // namespace morv
