#include "BatchConverter.h"

#include "BatchHost.h"
#include "BatchOptions.h"
#include "BatchSummary.h"
#include "Clock.h"
#include "ConnectSettingCommands.h"
#include "ConsoleInteraction.h"
#include "ConversionRun.h"
#include "MorvGlobal.h"
#include "ReportError.h"
#include "VehicleImport.h"

#include <QDir>
#include <QElapsedTimer>

namespace morv {

namespace {
void print(std::FILE* to, const QString& text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    std::fflush(to);
}
} // namespace

int runBatchConverter(const QStringList& arguments, const QString& programFolder, std::FILE* out,
                      std::FILE* err, std::FILE* in)
{
    const BatchOptions options = BatchOptions::parse(arguments);
    switch (options.action) {
    case BatchOptions::Action::Help:
        print(out, options.helpText);
        return ExitCompleted;
    case BatchOptions::Action::Version:
        print(out, versionText());
        return ExitCompleted;
    case BatchOptions::Action::Invalid:
        print(err, options.error);
        print(err, options.helpText);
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

    print(err, QStringLiteral("Importierte Adressen: ") + host.counterText(Counter::Addresses));
    print(err, QStringLiteral("Importierte Fahrzeuge: ") + host.counterText(Counter::Vehicles));
    if (outcome != RunOutcome::NotStarted) {
        for (const QString& line : batchSummary(run.statistics(), wall.elapsed()))
            print(err, line);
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
