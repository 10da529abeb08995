#include "BatchUndo.h"

#include "BatchConverter.h"
#include "BatchOptions.h"
#include "BatchSummary.h"
#include "Clock.h"
#include "CompanyCommands.h"
#include "ConnectSettingCommands.h"
#include "ConsoleInteraction.h"
#include "ConsoleText.h"
#include "DbConnection.h"
#include "ImportUndo.h"
#include "MorvGlobal.h"
#include "RecordLines.h"
#include "RunLog.h"
#include "StopSignals.h"
#include "TrialRunText.h"
#include "UndoHost.h"
#include "UndoJob.h"
#include "UndoRecord.h"

#include <QDir>
#include <QElapsedTimer>

namespace morv {

namespace {

// The undo's face in a shell: log lines to stdout and LOG.txt; its record keeps the rest.
class BatchUndoHost : public UndoHost {
public:
    BatchUndoHost(MorvGlobal& global, std::FILE* out)
        : global_(global), out_(out), log_(global.workFolder(), global.clock()),
          record_(global.workFolder(), global.clock(), log_)
    {
    }

    void writeLog(const QString& text) override
    {
        writeText(out_, text + u'\n');
        log_.write(text);
        lastLogLine_ = text;
    }
    void writeLogLines(const QStringList& lines) override
    {
        QString text;
        for (const QString& line : lines)
            text += line + u'\n';
        writeText(out_, text);
        log_.write(lines);
    }
    void reportError(const Failure& failure, const QString& module,
                     const QString& procedure) override
    {
        std::fflush(out_);
        global_.reportError(failure, module, procedure);
    }
    UserInteraction& interaction() override { return global_.interaction(); }

    RunLog& log() { return log_; }
    UndoRecord& record() { return record_; }
    const QString& lastLogLine() const { return lastLogLine_; }

private:
    MorvGlobal& global_;
    std::FILE* out_;
    RunLog log_;
    UndoRecord record_;
    QString lastLogLine_;
};

QString passLine(const char* title, const UndoPassStatistics& pass)
{
    return QStringLiteral("  %1: %2 betrachtet, %3 entfernt, %4 behalten; %5 Anweisungen, %6")
        .arg(QLatin1String(title))
        .arg(pass.considered)
        .arg(pass.removed)
        .arg(pass.considered - pass.removed)
        .arg(pass.statements)
        .arg(secondsText(pass.milliseconds));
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
    const qint32 company = *options.companyId;
    if (!companyIsKnown(global.connection(), company, err))
        return ExitStartUp;
    BatchUndoHost host(global, out);
    UndoJob undo(global, host, host.record(), company, options.dryRun);
    UndoOutcome outcome = UndoOutcome::Failed;
    {
        const StopSignals stops;
        outcome = undo.run();
    }
    std::fflush(out);
    if (outcome == UndoOutcome::Stopped)
        repeatLogLine(out, err, host.lastLogLine());

    const UndoStatistics& s = undo.statistics();

    printLine(err, QStringLiteral("Entfernte Adressen: %1").arg(s.addresses.removed));
    printLine(err, QStringLiteral("Entfernte Fahrzeuge: %1").arg(s.vehicles.removed));
    if (const QString folder = host.record().run().folderText(); !folder.isEmpty())
        printLine(err, folder);
    printLine(err, QStringLiteral("Zusammenfassung:"));
    printLine(err, passLine("Fahrzeuge", s.vehicles));
    printLine(err, passLine("Adressen", s.addresses));
    printLine(err, QStringLiteral("  Laufzeit: ") + secondsText(wall.elapsed()));
    const UndoReport& undoReport = host.record().report();
    const QString report = QDir::toNativeSeparators(undoReport.path());
    printLine(
        err,
        undoReport.isOpen()
            ? QStringLiteral("  Rücknahmebericht: ") + report
            : QStringLiteral("  Rücknahmebericht: %1 konnte nicht geschrieben werden").arg(report));
    if (const QString copy =
            copyNotWrittenLine(undoReport.file().copyIsOpen(), undoReport.file().copyPath());
        !copy.isEmpty())
        printLine(err, copy);
    if (options.dryRun)
        printLine(err, QStringLiteral("  ") + trialRunText());
    else if (outcome == UndoOutcome::Stopped)
        printLine(err, QStringLiteral("Eine neue Rücknahme für denselben Mandanten schließt sie "
                                      "ab."));
    host.log().close();
    host.record().close();
    // As the undo's summary has it.
    return UndoRecord::exitStatus(outcome);
}

} // namespace morv
