#include "BatchConverter.h"

#include "BatchHost.h"
#include "BatchOptions.h"
#include "BatchSummary.h"
#include "BatchUndo.h"
#include "CheckCommand.h"
#include "Clock.h"
#include "CompanyCommands.h"
#include "ConnectSettingCommands.h"
#include "ConsoleInteraction.h"
#include "ConsoleText.h"
#include "ConversionJob.h"
#include "CreateDatabase.h"
#include "MorvGlobal.h"
#include "RecordLines.h"
#include "ReportError.h"
#include "StopSignals.h"
#include "TrialRunText.h"

#include "DbConnection.h"
#include "DbRecordset.h"
#include "Failure.h"
#include "FileInUse.h"
#include "RejectFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <optional>

namespace morv {

namespace {

// The run writes LOG.txt, addrtemp and the rest there: a folder that is missing or takes no
// file would end the run in its first pass, after the log had begun.
QString workFolderProblem(const QString& folder, bool given)
{
    const QString shown = QDir::toNativeSeparators(folder);
    const QFileInfo info(folder);
    if (!given) {
        if (info.isDir() && info.isWritable())
            return QString();
        return QStringLiteral("In den Programmordner %1 kann nicht geschrieben werden; "
                              "--work-dir ORDNER wählt einen anderen Arbeitsordner.")
            .arg(shown);
    }
    if (!info.exists())
        return QStringLiteral("Den Arbeitsordner %1 gibt es nicht.").arg(shown);
    if (!info.isDir())
        return QStringLiteral("Der Arbeitsordner %1 ist kein Ordner.").arg(shown);
    if (!info.isWritable())
        return QStringLiteral("In den Arbeitsordner %1 kann nicht geschrieben werden.").arg(shown);
    return QString();
}

qint64 rejectedLines(const RunStatistics& s)
{
    return s.addressPass1.skipped + s.addressPass2.skipped + s.vehicles.skipped;
}

qint64 repeatedLines(const RunStatistics& s)
{
    return s.addressPass1.repeated + s.addressPass2.repeated + s.vehicles.repeated;
}

// Where REJECTS.txt stands, named for what it holds.
QString rejectsNote(const RunStatistics& s, const RejectFile& rejects)
{
    QStringList held;
    if (rejectedLines(s) > 0)
        held << QStringLiteral("abgelehnte Zeilen");
    if (repeatedLines(s) > 0)
        held << QStringLiteral("Zeilen mit doppeltem Schlüssel");
    if (s.setAside() > 0)
        held << QStringLiteral("ausgelassene fehlerhafte Zeilen");
    if (held.isEmpty())
        return QString();
    QString what = held.size() == 1 ? held.first()
                                    : held.mid(0, held.size() - 1).join(QStringLiteral(", ")) +
                                          QStringLiteral(" und ") + held.last();
    what[0] = what[0].toUpper();
    const QString file = QDir::toNativeSeparators(rejects.path());
    return rejects.isOpen()
               ? QStringLiteral("  %1 stehen in %2").arg(what, file)
               : QStringLiteral("  %1: %2 konnte nicht geschrieben werden").arg(what, file) +
                     heldBy(rejects.path());
}

const QString trialText = trialRunText();

const QString rerunHint = QStringLiteral("Ein neuer Lauf mit denselben Dateien schließt die "
                                         "Konvertierung ab; was gespeichert ist, erkennt er als "
                                         "bereits konvertiert.");
const QString badLineHint =
    QStringLiteral("Hinweis: --dry-run nennt alle fehlerhaften Zeilen, ohne etwas zu speichern; "
                   "--set-aside lässt sie aus und konvertiert die übrigen.");

// The counters, and for a run that began its folder, its summary, the reject file and the
// report; for one the default-staff lookup stopped, why; for one the person stopped, how to go
// on.
void printRunEnd(std::FILE* out, std::FILE* err, RunOutcome outcome, const ConversionJob& run,
                 BatchHost& host, bool trial, qint64 wallMilliseconds)
{
    host.progressLine().clear();
    if (outcome == RunOutcome::Stopped)
        repeatLogLine(out, err, host.lastLogLine());
    printLine(err, QStringLiteral("Importierte Adressen: ") + host.counterText(Counter::Addresses));
    printLine(err, QStringLiteral("Importierte Fahrzeuge: ") + host.counterText(Counter::Vehicles));
    if (outcome != RunOutcome::NotStarted) {
        // A failure may have ended it before it began.
        if (const QString folder = host.record().run().folderText(); !folder.isEmpty())
            printLine(err, folder);
        for (const QString& line : batchSummary(run.statistics(), wallMilliseconds))
            printLine(err, line);
        if (const QString note = rejectsNote(run.statistics(), host.rejects()); !note.isEmpty())
            printLine(err, note);
        const QString report = QDir::toNativeSeparators(host.report().path());
        printLine(err, host.report().isOpen()
                           ? QStringLiteral("  Migrationsbericht: ") + report
                           : QStringLiteral("  Migrationsbericht: %1 konnte nicht geschrieben "
                                            "werden")
                                     .arg(report) +
                                 heldBy(host.report().path()));
        for (const QString& copy :
             {copyNotWrittenLine(host.report().file().copyIsOpen(),
                                 host.report().file().copyPath()),
              copyNotWrittenLine(host.rejects().copyIsOpen(), host.rejects().copyPath())}) {
            if (!copy.isEmpty())
                printLine(err, copy);
        }
        if (trial)
            printLine(err, QStringLiteral("  ") + trialText);
        else if (outcome == RunOutcome::Stopped)
            printLine(err, rerunHint);
        else if (run.statistics().endedAtBadLine)
            printLine(err, badLineHint);
    } else if (host.inputAccepted()) {
        // The default-staff lookup stopped it.
        repeatLogLine(out, err, host.lastLogLine());
        if (const QString why = run.noStaffReason(host.inputAccepted()); !why.isEmpty())
            printLine(err, why);
    }
}

// The actions that neither convert nor undo; no value for those two.
std::optional<int> runCommand(const BatchOptions& options, std::FILE* out, std::FILE* err,
                              std::FILE* in)
{
    switch (options.action) {
    case BatchOptions::Action::Help:
        printLine(out, options.helpText);
        return ExitCompleted;
    case BatchOptions::Action::Version:
        printLine(out, versionText());
        return ExitCompleted;
    case BatchOptions::Action::Invalid:
        if (!options.error.isEmpty())
            printLine(err, options.error);
        if (options.usageShown)
            printLine(err, options.helpText);
        return ExitStartUp;
    case BatchOptions::Action::StoreConnectString:
        return storeConnectString(in, err);
    case BatchOptions::Action::ShowConnection:
        return showConnection(out, err);
    case BatchOptions::Action::CreateDatabase:
        return createDatabase(options.databaseFile, *options.companyId, options.companyName, out,
                              err);
    case BatchOptions::Action::ListCompanies:
        return listCompanies(out, err);
    case BatchOptions::Action::Check:
        return runCheck(options.companyId, out, err);
    case BatchOptions::Action::Convert:
    case BatchOptions::Action::Undo:
        break;
    }
    return std::nullopt;
}

} // namespace

int runBatchConverter(const QStringList& arguments, const QString& programFolder, std::FILE* out,
                      std::FILE* err, std::FILE* in)
{
    const BatchOptions options = BatchOptions::parse(arguments);
    if (const std::optional<int> done = runCommand(options, out, err, in))
        return *done;
    const QString workFolder =
        options.workDir.isEmpty() ? programFolder : QDir(options.workDir).absolutePath();
    if (const QString problem = workFolderProblem(workFolder, !options.workDir.isEmpty());
        !problem.isEmpty()) {
        printLine(err, problem);
        return ExitStartUp;
    }
    warnIfPasswordReadable(err);
    if (options.action == BatchOptions::Action::Undo)
        return runBatchUndo(options, workFolder, out, err);
    QElapsedTimer wall;
    wall.start();

    auto console = std::make_unique<ConsoleInteraction>(err);
    ConsoleInteraction& consoleRef = *console;
    MorvGlobal global(std::move(console), std::make_unique<SystemClock>(), workFolder);
    global.setTrialRun(options.dryRun);
    if (!global.startUp()) {
        explainConnectSetting(err);
        return ExitStartUp;
    }
    // A company that is not there is a slip of the command line; an empty one is left to the
    // input check, which says what is missing.
    if (options.companyId && !companyIsKnown(global.connection(), *options.companyId, err))
        return ExitStartUp;

    BatchHost host(global,
                   InputValues{options.company, options.addresses, options.vehicles,
                               options.takeAsWindows1252},
                   out, err);
    consoleRef.setBeforeMessage([&host] { host.progressLine().clear(); });
    ConversionJob run(global, host, host.record(),
                      RunChoices{options.dryRun, {options.setAside, options.maxSetAside}});
    RunOutcome outcome = RunOutcome::NotStarted;
    {
        const StopSignals stops;
        outcome = run.run();
    }
    std::fflush(out);

    printRunEnd(out, err, outcome, run, host, options.dryRun, wall.elapsed());
    consoleRef.setBeforeMessage({});
    host.runLog().close();
    host.record().close();
    if (outcome == RunOutcome::NotStarted)
        return ExitNotStarted;
    // As the run's summary has it.
    return ConversionRecord::exitStatus(outcome, run.statistics());
}

} // namespace morv
