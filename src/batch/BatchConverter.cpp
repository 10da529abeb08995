#include "BatchConverter.h"

#include "BatchHost.h"
#include "BatchOptions.h"
#include "BatchSummary.h"
#include "Clock.h"
#include "ConnectSettingCommands.h"
#include "ConsoleInteraction.h"
#include "ConsoleText.h"
#include "ConversionRun.h"
#include "MorvGlobal.h"
#include "ReportError.h"
#include "VehicleImport.h"

#include <QDir>
#include <QElapsedTimer>

namespace morv {

int runBatchConverter(const QStringList& arguments, const QString& programFolder, std::FILE* out,
                      std::FILE* err, std::FILE* in)
{
    const BatchOptions options = BatchOptions::parse(arguments);
    switch (options.action) {
    case BatchOptions::Action::Help:
        printLine(out, options.helpText);
        return ExitCompleted;
    case BatchOptions::Action::Version:
        printLine(out, versionText());
        return ExitCompleted;
    case BatchOptions::Action::Invalid:
        printLine(err, options.error);
        printLine(err, options.helpText);
        return ExitStartUp;
    case BatchOptions::Action::StoreConnectString:
        return storeConnectString(in, err);
    case BatchOptions::Action::ShowConnection:
        return showConnection(out, err);
    case BatchOptions::Action::Convert:
        break;
    }
    warnIfPasswordReadable(err);
    QElapsedTimer wall;
    wall.start();

    const QString workFolder =
        options.workDir.isEmpty() ? programFolder : QDir(options.workDir).absolutePath();
    auto console = std::make_unique<ConsoleInteraction>(err);
    ConsoleInteraction& consoleRef = *console;
    MorvGlobal global(std::move(console), std::make_unique<SystemClock>(), workFolder);
    if (!global.startUp())
        return ExitStartUp;

    BatchHost host(global, InputValues{options.company, options.addresses, options.vehicles}, out,
                   err);
    consoleRef.setBeforeMessage([&host] { host.progressLine().clear(); });
    VehicleImport vehicles;
    ConversionRun run(global.connection(), global.idGenerator(), global.clock(), host, vehicles);
    const RunOutcome outcome = run.run();
    std::fflush(out);

    printLine(err, QStringLiteral("Importierte Adressen: ") + host.counterText(Counter::Addresses));
    printLine(err, QStringLiteral("Importierte Fahrzeuge: ") + host.counterText(Counter::Vehicles));
    if (outcome != RunOutcome::NotStarted) {
        for (const QString& line : batchSummary(run.statistics(), wall.elapsed()))
            printLine(err, line);
    }
    consoleRef.setBeforeMessage({});
    host.runLog().close();
    switch (outcome) {
    case RunOutcome::Completed:
        return ExitCompleted;
    case RunOutcome::NotStarted:
        return ExitNotStarted;
    case RunOutcome::Failed:
        return ExitFailed;
    }
    return ExitFailed;
}

} // namespace morv
