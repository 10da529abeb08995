#include "ConversionRun.h"

#include "AddressIdentity.h"
#include "AddressRecord.h"
#include "BankConnection.h"
#include "CompanyLink.h"
#include "ContactPersons.h"
#include "ConversionHost.h"
#include "ConversionLock.h"
#include "DbConnection.h"
#include "DbRecordset.h"
#include "DecidedLines.h"
#include "ExportLine.h"
#include "Failure.h"
#include "HeldLineOutput.h"
#include "LinePlace.h"
#include "LineReader.h"
#include "LineTransactions.h"
#include "NumberForms.h"
#include "UserInteraction.h"
#include "VehicleLineImporter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <optional>

namespace morv {

namespace {

const QString staffQueryText =
    QStringLiteral("Select StafStaffID from Staff where StafActive<>0 AND StafCompId=");
const QString noStaffText = QStringLiteral(
    "Es konnte kein Default Mitarbeiter ermittelt werden, konvertierung nicht möglich...");
const QString addressSectionText = QStringLiteral("*** Adressen werden konvertiert ***");
const QString vehicleSectionText = QStringLiteral("*** Fahrzeuge werden konvertiert ***");
const QString finalTitle = QStringLiteral("Info");
const QString finalText = QStringLiteral("Daten erfogreich importiert !");
const QString deferralFileName = QStringLiteral("addrtemp");
const QString otherRunText =
    QStringLiteral("Eine andere Konvertierung läuft auf dieser Datenbank, warte …");
// While another run holds the database, the front end still answers between two looks.
constexpr int otherRunPollMs = 200;

enum Phase { AddressPass1 = 1, AddressPass2 = 2, VehiclePass = 3 };

// Resets the window state of a run on every way out.
struct RunCleanup {
    ConversionHost& host;
    std::optional<LineReader>& input;
    QFile& deferral;
    bool armed = false;
    ~RunCleanup()
    {
        if (!armed)
            return;
        if (input)
            input->close();
        deferral.close();
        host.setConversionRunning(false);
        host.interaction().setBusyCursor(false);
    }
};

// Time and statements of one phase, kept on every way out of it.
class PhaseClock {
public:
    PhaseClock(PhaseStatistics& stats, const DbConnection& connection)
        : stats_(stats), connection_(connection), startStatements_(connection.statementCount())
    {
        timer_.start();
    }
    ~PhaseClock()
    {
        stats_.milliseconds = timer_.elapsed();
        stats_.statements = connection_.statementCount() - startStatements_;
    }

private:
    PhaseStatistics& stats_;
    const DbConnection& connection_;
    quint64 startStatements_;
    QElapsedTimer timer_;
};

void countUp(ConversionHost& host, Counter counter)
{
    host.setCounterText(counter, incrementedCounter(host.counterText(counter)));
}

} // namespace

ConversionRun::ConversionRun(DbConnection& connection, IdGenerator& ids, const Clock& clock,
                             ConversionHost& host, VehicleLineImporter& vehicles)
    : connection_(connection), ids_(ids), clock_(clock), host_(host), vehicles_(vehicles)
{
}

void ConversionRun::takeBackLostLines(qint64 lost)
{
    // A batch that could not be committed took counted lines with it: the counter and the
    // statistics show what is stored. A batch never spans two phases.
    if (lost <= 0 || !currentPhase_)
        return;
    currentPhase_->imported -= lost;
    const Counter counter =
        currentPhase_ == &statistics_.vehicles ? Counter::Vehicles : Counter::Addresses;
    try {
        host_.setCounterText(counter, adjustedCounter(host_.counterText(counter), -lost));
    } catch (const Failure&) {
        // A counter that is no number stays as it is; the failure that ended the run is
        // reported.
    }
}

RunOutcome ConversionRun::run()
{
    // A second start while a run is active would read and write the same files twice.
    if (active_)
        return RunOutcome::NotStarted;
    active_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{active_};

    const RowContext rows{connection_, ids_, clock_};
    HeldLineOutput output(host_.interaction(),
                          [this](const QString& text) { host_.writeLog(text); });
    const auto writeLog = [&output](const QString& text) { output.writeLog(text); };
    std::optional<LineReader> input;
    QFile deferral(QDir(host_.workFolder()).filePath(deferralFileName));
    RunCleanup cleanup{host_, input, deferral};
    DecidedLines decided(host_);
    // Released after the last batch is committed.
    std::unique_ptr<ConversionLock> otherRuns;
    std::optional<LineTransactions> units;
    // The line in hand names itself in the report of a failure that arises while it is
    // handled; there is none while a line is being read, the reader names that line itself.
    std::optional<LinePlace> lineInHand;
    const auto readLine = [&lineInHand](LineReader& reader, const QString& path, QByteArray& raw) {
        lineInHand.reset();
        if (!reader.readLine(raw))
            return false;
        lineInHand = LinePlace{path, reader.lineNumber()};
        return true;
    };
    // A line starts to hold back what it shows when it may have to run again.
    const auto beginLine = [&] {
        units->beginLine();
        if (units->lineUnlocked())
            output.hold();
    };

    try {
        if (!host_.checkInput())
            return RunOutcome::NotStarted;
        host_.setCounterText(Counter::Addresses, QStringLiteral("0"));
        host_.setCounterText(Counter::Vehicles, QStringLiteral("0"));
        int pass = 0;
        host_.clearLog();
        statistics_ = RunStatistics();
        currentPhase_ = nullptr;

        const qint32 companyId = host_.selectedCompanyId();
        qint32 defaultStaffId = 0;
        {
            const auto staff =
                connection_.openRecordset(staffQueryText + plainDecimal(companyId), 2, 0, 3);
            if (staff->isEof()) {
                writeLog(noStaffText);
                staff->close();
                return RunOutcome::NotStarted;
            }
            bool ok = false;
            defaultStaffId = staff->fields()[QStringLiteral("StafStaffID")].value().toInt(&ok);
            if (!ok) {
                throw Failure(FailureNumber::Runtime,
                              QStringLiteral("StafStaffID ist keine ganze Zahl"));
            }
            staff->close();
        }

        cleanup.armed = true;
        host_.setConversionRunning(true);
        otherRuns = ConversionLock::forConnection(connection_);
        if (!otherRuns->tryLock()) {
            writeLog(otherRunText);
            while (!otherRuns->tryLock(otherRunPollMs))
                host_.interaction().processPendingEvents();
        }
        // Only now the run begins: a refused start, or one that waited, leaves the last
        // run's reject file as it was.
        host_.runStarted();
        writeLog(addressSectionText);
        host_.interaction().setBusyCursor(true);
        units.emplace(connection_,
                      trialRun_ ? LineTransactions::Mode::Trial : LineTransactions::Mode::Store);
        units->setBatchEnded([&decided] { decided.handOver(); });
        // The DebiAddr line of each deferred line, in the order of the deferral file.
        QList<qint64> deferredFrom;
        const QString addressFile = host_.addressPath();

        for (; pass <= 1; ++pass) {
            const QString inputPath = pass == 0 ? addressFile : deferral.fileName();
            input.emplace(inputPath);
            // Unbuffered, so that a write that fails (a full disk) fails at its line.
            if (pass == 0 && !deferral.open(QIODevice::WriteOnly | QIODevice::Truncate |
                                            QIODevice::Unbuffered)) {
                throw Failure(FailureNumber::FileAccess,
                              QStringLiteral("Die Datei %1 konnte nicht angelegt werden: %2")
                                  .arg(deferral.fileName(), deferral.errorString()));
            }
            const int phase = pass == 0 ? AddressPass1 : AddressPass2;
            PhaseStatistics& stats =
                pass == 0 ? statistics_.addressPass1 : statistics_.addressPass2;
            currentPhase_ = &stats;
            const PhaseClock phaseClock(stats, connection_);
            QByteArray raw;
            while (readLine(*input, inputPath, raw)) {
                ++stats.lines;
                host_.progress(phase, input->bytesRead(), input->size());
                const QByteArray fixedLine = fixUpCodePage(raw);
                const QStringList fields = decodeAddressLine(fixedLine);
                const qint64 addressLine =
                    pass == 0 ? input->lineNumber()
                              : deferredFrom.value(input->lineNumber() - 1, input->lineNumber());
                LineResult result{addressFile,           addressLine,  fields.at(0),
                                  LineOutcome::Imported, std::nullopt, addressName(fields)};
                const std::optional<qint32> key = convertKey(fields.at(0));
                if (!key) {
                    ++stats.skipped;
                    host_.interaction().beep();
                    host_.lineSkipped(inputPath, input->lineNumber(), SkipReason::KeyNotNumeric,
                                      raw);
                    result.outcome = LineOutcome::Rejected;
                    decided.add(std::move(result));
                    continue;
                }
                beginLine();
                const AddressIdentity identity = units->runLine(
                    [&] {
                        AddressIdentity settled = settleAddressIdentity(
                            *key, pass, fixedLine, pass == 0 ? &deferral : nullptr, rows, writeLog);
                        if (settled.outcome == IdentityOutcome::Import) {
                            writeAddressRecord(*settled.keyLookup, fields, settled.addressKey, *key,
                                               rows);
                            writeContactPersons(fields, settled.addressKey, *key, rows);
                            writeCompanyLink(companyId, settled.addressKey, *key, rows);
                            writeBankPlaceholder(settled.addressKey, *key, rows);
                        }
                        return settled;
                    },
                    [&] { output.drop(); });
                const bool imported = identity.outcome == IdentityOutcome::Import;
                units->endLine(imported);
                output.show();
                if (!imported) {
                    if (identity.outcome == IdentityOutcome::Skip) {
                        ++stats.convertedBefore;
                        result.outcome = LineOutcome::ConvertedBefore;
                        decided.add(std::move(result));
                    } else {
                        // Decided in the second pass, under this line's number.
                        ++stats.deferred;
                        deferredFrom.append(addressLine);
                    }
                    continue;
                }
                result.orbKey = identity.addressKey;
                if (identity.addressKey != *key) {
                    ++stats.reKeyed;
                    result.outcome = LineOutcome::NewKey;
                }
                decided.add(std::move(result));
                ++stats.imported;
                // Counted once its rows are in: the counter never shows a line that was undone.
                countUp(host_, Counter::Addresses);
                host_.interaction().processPendingEvents();
            }
            units->commitPending();
            input->close();
            if (pass == 0) {
                deferral.close();
                if (deferral.error() != QFileDevice::NoError) {
                    throw Failure(FailureNumber::FileAccess,
                                  QStringLiteral("Die Datei addrtemp konnte nicht geschrieben "
                                                 "werden: %1")
                                      .arg(deferral.errorString()));
                }
            }
        }

        writeLog(vehicleSectionText);
        const QString vehiclePath = host_.vehiclePath();
        // One over-long vehicle line is skipped like any line without six fields; it must not
        // keep every vehicle after it out.
        input.emplace(vehiclePath, LineReader::OverLongLine::Cut);
        VehicleLineContext line{rows, output, writeLog, companyId, defaultStaffId};
        PhaseStatistics& stats = statistics_.vehicles;
        currentPhase_ = &stats;
        const PhaseClock phaseClock(stats, connection_);
        QByteArray raw;
        while (readLine(*input, vehiclePath, raw)) {
            ++stats.lines;
            host_.progress(VehiclePass, input->bytesRead(), input->size());
            QStringList fields = splitVehicleLine(raw);
            // A line cut at the reader's limit cannot have six fields, whatever its start has.
            if (input->lineWasCut() || fields.size() != vehicleFieldCount) {
                ++stats.skipped;
                host_.interaction().beep();
                host_.lineSkipped(vehiclePath, input->lineNumber(),
                                  input->lineWasCut() ? SkipReason::VehicleLineTooLong
                                                      : SkipReason::VehicleFieldCount,
                                  raw);
                // Key and plate as far as the line has them.
                stripQuotes(fields, std::min<int>(fields.size(), 2));
                decided.add(LineResult{vehiclePath, input->lineNumber(), fields.value(0),
                                       LineOutcome::Rejected, std::nullopt, fields.value(1)});
                continue;
            }
            stripQuotes(fields, vehicleFieldCount);
            beginLine();
            const VehicleOutcome outcome = units->runLine(
                [&] {
                    line.vehicleKey = 0;
                    return vehicles_.importVehicle(fields, line);
                },
                [&] { output.drop(); });
            units->endLine(outcome == VehicleOutcome::Imported);
            output.show();
            LineResult result{vehiclePath,           input->lineNumber(), fields.at(0),
                              LineOutcome::Imported, std::nullopt,        fields.at(1)};
            switch (outcome) {
            case VehicleOutcome::Imported:
                ++stats.imported;
                result.orbKey = line.vehicleKey;
                countUp(host_, Counter::Vehicles);
                host_.interaction().processPendingEvents();
                break;
            case VehicleOutcome::OwnerKeyNotNumeric:
                ++stats.skipped;
                host_.lineSkipped(vehiclePath, input->lineNumber(), SkipReason::KeyNotNumeric, raw);
                result.outcome = LineOutcome::Rejected;
                break;
            case VehicleOutcome::OwnerNotFound:
                ++stats.withoutOwner;
                result.outcome = LineOutcome::WithoutOwner;
                break;
            case VehicleOutcome::AlreadyImported:
                ++stats.importedBefore;
                result.outcome = LineOutcome::VehicleImportedBefore;
                break;
            }
            decided.add(std::move(result));
        }
        units->endRun();
        input->close();
        // Everything is stored: a run that waits need not wait for the message to be read.
        otherRuns.reset();

        host_.interaction().showMessage(finalTitle, finalText, MessageIcon::Information);
        return RunOutcome::Completed;
    } catch (const Failure& failure) {
        // What the failing line showed before the failure belongs before the report.
        output.show();
        takeBackLostLines(units ? units->abandonLine() : 0);
        decided.handOverUnwritten();
        host_.reportError(lineInHand ? lineInHand->describe(failure) : failure,
                          QString::fromLatin1(moduleName), QString::fromLatin1(procedureName));
    } catch (const std::exception& e) {
        output.show();
        takeBackLostLines(units ? units->abandonLine() : 0);
        decided.handOverUnwritten();
        const Failure failure(FailureNumber::Runtime, QString::fromLocal8Bit(e.what()));
        host_.reportError(lineInHand ? lineInHand->describe(failure) : failure,
                          QString::fromLatin1(moduleName), QString::fromLatin1(procedureName));
    }
    return RunOutcome::Failed;
}

} // namespace morv
