#include "BatchUndo.h"

#include "BatchConverter.h"
#include "BatchOptions.h"
#include "Clock.h"
#include "ConnectSettingCommands.h"
#include "ConsoleInteraction.h"
#include "ConsoleText.h"
#include "ImportUndo.h"
#include "MorvGlobal.h"
#include "RunLog.h"
#include "TrialRunText.h"
#include "UndoHost.h"
#include "UndoReport.h"

#include <QDir>
#include <QElapsedTimer>

namespace morv {

namespace {

// The undo's face in a shell: log lines to stdout and LOG.txt, the results to UNDO.csv.
class BatchUndoHost : public UndoHost {
public:
    BatchUndoHost(MorvGlobal& global, std::FILE* out)
        : global_(global), out_(out), log_(global.workFolder(), global.clock()),
          report_(global.workFolder())
    {
    }

    void writeLog(const QString& text) override
    {
        const QByteArray line = text.toUtf8() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), out_);
        log_.write(text);
    }
    void writeLogLines(const QStringList& lines) override
    {
        QByteArray bytes;
        for (const QString& line : lines)
            bytes += line.toUtf8() + '\n';
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out_);
        log_.write(lines);
    }
    void reportError(const Failure& failure, const QString& module,
                     const QString& procedure) override
    {
        std::fflush(out_);
        global_.reportError(failure, module, procedure);
    }
    UserInteraction& interaction() override { return global_.interaction(); }
    void undoStarted() override { report_.startUndo(); }
    void undoOver() override { report_.endUndo(); }
    void unitsDecided(const QList<UndoResult>& results) override { report_.add(results); }

    RunLog& log() { return log_; }
    UndoReport& report() { return report_; }

private:
    MorvGlobal& global_;
    std::FILE* out_;
    RunLog log_;
    UndoReport report_;
};

QString passLine(const char* title, const UndoPassStatistics& pass)
{
    return QStringLiteral("  %1: %2 betrachtet, %3 entfernt, %4 behalten; %5 Anweisungen, %6 ms")
        .arg(QLatin1String(title))
        .arg(pass.considered)
        .arg(pass.removed)
        .arg(pass.considered - pass.removed)
        .arg(pass.statements)
        .arg(pass.milliseconds);
}

} // namespace

int runBatchUndo(const BatchOptions& options, const QString& workFolder, std::FILE* out,
                 std::FILE* err)
{
    QElapsedTimer wall;
    wall.start();
    auto console = std::make_unique<ConsoleInteraction>(err);
    MorvGlobal global(std::move(console), std::make_unique<SystemClock>(), workFolder);
    global.setTrialRun(options.dryRun);
    if (!global.startUp()) {
        explainConnectSetting(err);
        return ExitStartUp;
    }
    BatchUndoHost host(global, out);
    if (options.dryRun)
        host.writeLog(trialRunText());
    ImportUndo undo(global.connection(), host);
    undo.setTrialRun(options.dryRun);
    const UndoOutcome outcome = undo.run(options.companyId);
    std::fflush(out);

    const UndoStatistics& s = undo.statistics();
    printLine(err, QStringLiteral("Entfernte Adressen: %1").arg(s.addresses.removed));
    printLine(err, QStringLiteral("Entfernte Fahrzeuge: %1").arg(s.vehicles.removed));
    printLine(err, QStringLiteral("Zusammenfassung:"));
    printLine(err, passLine("Fahrzeuge", s.vehicles));
    printLine(err, passLine("Adressen", s.addresses));
    printLine(err, QStringLiteral("  Laufzeit: %1 ms").arg(wall.elapsed()));
    const QString report = QDir::toNativeSeparators(host.report().path());
    printLine(
        err,
        host.report().isOpen()
            ? QStringLiteral("  Rücknahmebericht: ") + report
            : QStringLiteral("  Rücknahmebericht: %1 konnte nicht geschrieben werden").arg(report));
    if (options.dryRun)
        printLine(err, QStringLiteral("  ") + trialRunText());
    host.log().close();
    host.report().close();
    return outcome == UndoOutcome::Completed ? ExitCompleted : ExitFailed;
}

} // namespace morv
