#include "ConversionRun.h"

#include "AddressIdentity.h"
#include "AddressRecord.h"
#include "AddressValueCheck.h"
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
#include "FileInUse.h"
#include "HeldLineOutput.h"
#include "IdGenerator.h"
#include "LineAccounting.h"
#include "LinePlace.h"
#include "LineReader.h"
#include "LineSets.h"
#include "LineTransactions.h"
#include "NumberForms.h"
#include "RecordStamps.h"
#include "RepeatedLines.h"
#include "TargetColumns.h"
#include "TrialRunText.h"
#include "UserInteraction.h"
#include "VehicleLineImporter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <algorithm>
#include <memory>
#include <optional>

namespace morv {

namespace {

const QString staffQueryText =
    QStringLiteral("Select StafStaffID from Staff where StafActive<>0 AND StafCompId=");
const QString noStaffText = QStringLiteral(
    "Es konnte kein Default Mitarbeiter ermittelt werden, konvertierung nicht möglich...");
const QString addressSectionText = QStringLiteral("*** Adressen werden konvertiert ***");
const QString vehicleSectionText = QStringLiteral("*** Fahrzeuge werden konvertiert ***");
// A workshop's customers without vehicles: the addresses are all the run has to do.
const QString noVehiclesText = QStringLiteral("DebiFzg ist leer: keine Fahrzeuge zu konvertieren");
const QString finalTitle = QStringLiteral("Info");
const QString finalText = QStringLiteral("Daten erfogreich importiert !");
// A trial says what it stored in the first thing a person reads of its end.
const QString trialFinalText = u' ' + trialRunText();
const QString setAsideFinalText = QStringLiteral("%1 %2");
const QString otherRunText =
    QStringLiteral("Eine andere Konvertierung läuft auf dieser Datenbank, warte …");
// While another run holds the database, the front end still answers between two looks.
constexpr int otherRunPollMs = 200;
// The tables each phase writes, in the one order in which a batch locks them on a server.
const QStringList addressTables{QStringLiteral("Adress"), QStringLiteral("Ansprechpartner"),
                                QStringLiteral("AddrFreiFelder"), QStringLiteral("AddrToComp"),
                                QStringLiteral("Banks")};
const QStringList vehicleTables{
    QStringLiteral("Fahrzeuge"), QStringLiteral("Fahrzeuge_und_Personen"),
    QStringLiteral("Kilometerstand"), QStringLiteral("Fahr_Freifelder")};

const QString stoppedText = QStringLiteral("Konvertierung abgebrochen");

// A batch whose commit failed with the connection: what it held is named, and claimed neither
// in the counters nor in the report.
const QString unknownBatchText =
    QStringLiteral("Ob der letzte Block gespeichert wurde, ist unbekannt: %1; ein neuer Lauf mit "
                   "denselben Dateien klärt es.");

enum Phase { AddressPass1 = 1, AddressPass2 = 2, VehiclePass = 3 };

// "Zeilen 13124 bis 17638 von C:\Export\DebiAddr": the lines of one file, first to last.
QString linesText(const QList<LineResult>& lines)
{
    const auto [first, last] = std::minmax_element(
        lines.cbegin(), lines.cend(),
        [](const LineResult& a, const LineResult& b) { return a.lineNumber < b.lineNumber; });
    const QString file = QDir::toNativeSeparators(first->file);
    if (first->lineNumber == last->lineNumber)
        return QStringLiteral("Zeile %1 von %2").arg(first->lineNumber).arg(file);
    return QStringLiteral("Zeilen %1 bis %2 von %3")
        .arg(first->lineNumber)
        .arg(last->lineNumber)
        .arg(file);
}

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

// Unbuffered, so that a write that fails (a full disk) fails at its line.
void openDeferralFile(QFile& deferral)
{
    const QIODevice::OpenMode mode =
        QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered;
    if (!deferral.open(mode)) {
        throw Failure(FailureNumber::FileAccess,
                      QStringLiteral("Die Datei %1 konnte nicht angelegt werden: %2")
                          .arg(QDir::toNativeSeparators(deferral.fileName()),
                               openFailureReason(deferral, mode)));
    }
}

void closeDeferralFile(QFile& deferral)
{
    deferral.close();
    if (deferral.error() != QFileDevice::NoError) {
        throw Failure(FailureNumber::FileAccess,
                      QStringLiteral("Die Datei addrtemp konnte nicht geschrieben werden: %1")
                          .arg(deferral.errorString()));
    }
}

} // namespace

ConversionRun::ConversionRun(DbConnection& connection, IdGenerator& ids, const Clock& clock,
                             ConversionHost& host, VehicleLineImporter& vehicles)
    : connection_(connection), ids_(ids), clock_(clock), host_(host), vehicles_(vehicles),
      counters_(host)
{
}

void ConversionRun::countStoredLines(qint64 counted)
{
    // A batch never spans two phases.
    if (counted <= 0 || !currentPhase_)
        return;
    counters_.add(currentPhase_ == &statistics_.vehicles ? Counter::Vehicles : Counter::Addresses,
                  counted);
}

void ConversionRun::takeBackUnclaimedLines(const QList<LineResult>& unclaimed)
{
    // Lines of a batch that is not stored, or not known to be: the statistics show what is.
    if (!currentPhase_)
        return;
    for (const LineResult& line : unclaimed) {
        --currentPhase_->imported;
        if (line.outcome == LineOutcome::NewKey)
            --currentPhase_->reKeyed;
    }
}

void ConversionRun::convertAddressLine(const SetLine& line, PassFrame& frame)
{
    const PhaseStatistics before = frame.stats;
    ++frame.stats.lines;
    host_.progress(frame.phase, line.number, line.bytesRead, frame.size);
    const QByteArray fixedLine = fixUpCodePage(line.raw);
    // The lines of the second pass were checked in the first.
    const QStringList fields =
        frame.check ? decodeAddressPieces(fixedLine) : decodeFixedAddressLine(fixedLine);
    const qint64 addressLine =
        frame.pass() == 0 ? line.number : frame.deferredFrom.value(line.number - 1, line.number);
    LineResult result{frame.addressFile,     addressLine,  fields.value(0),
                      LineOutcome::Imported, std::nullopt, addressName(fields)};
    if (fields.size() < addressFieldCount) {
        accountBadLine(frame, line, std::move(result), {BadLines::tooFewFields(fields.size())},
                       FailureNumber::Runtime);
        return;
    }
    const std::optional<qint32> key = convertKey(fields.at(0));
    if (!key) {
        accountRejectedLine(frame, line, SkipReason::KeyNotNumeric, std::move(result));
        return;
    }
    if (const QStringList misfits = frame.check ? frame.check->misfits(fields) : QStringList();
        !misfits.isEmpty()) {
        accountBadLine(frame, line, std::move(result), misfits, FailureNumber::UpdateRefused);
        return;
    }
    HeldLineOutput& output = frame.output;
    const auto writeLog = [&output](const QString& text) { output.writeLog(text); };
    beginLine(frame, line, before);
    const AddressIdentity identity = frame.units.runUnit(
        [&] {
            AddressIdentity settled = settleAddressIdentity(
                *key, frame.pass(), fixedLine, frame.pass() == 0 ? frame.deferral : nullptr,
                frame.rowContext, writeLog);
            if (settled.outcome == IdentityOutcome::Import) {
                const AddressRowSource row{
                    fields,          settled.addressKey,    *key, addressMarker(*key),
                    frame.companyId, frame.rowContext.clock};
                writeAddressRecord(*settled.keyLookup, row, frame.rowContext);
                writeContactPersons(row, frame.rowContext);
                writeCompanyLink(row, frame.rowContext);
                writeBankPlaceholder(row, frame.rowContext);
            }
            return settled;
        },
        [&] { output.drop(); });
    const bool imported = identity.outcome == IdentityOutcome::Import;
    frame.units.endUnit(imported);
    output.show();
    accountAddressLine(frame, line, std::move(result), *key, identity.outcome, identity.addressKey,
                       imported && identity.addressKey != *key);
    // Counted once its batch is stored: the counter never shows a line the database lacks.
    if (imported)
        host_.interaction().processPendingEvents();
}

void ConversionRun::convertVehicleLine(const SetLine& line, PassFrame& frame)
{
    const PhaseStatistics before = frame.stats;
    ++frame.stats.lines;
    host_.progress(VehiclePass, line.number, line.bytesRead, frame.size);
    QStringList fields = splitVehicleLine(line.raw);
    // A line cut at the reader's limit cannot have six fields, whatever its start has.
    if (line.cut || fields.size() != vehicleFieldCount) {
        // Key and plate as far as the line has them.
        stripQuotes(fields, std::min<int>(fields.size(), 2));
        accountRejectedLine(
            frame, line, line.cut ? SkipReason::VehicleLineTooLong : SkipReason::VehicleFieldCount,
            LineResult{frame.path, line.number, fields.value(0), LineOutcome::Rejected,
                       std::nullopt, fields.value(1)});
        return;
    }
    stripQuotes(fields, vehicleFieldCount);
    if (const QStringList misfits = frame.check ? frame.check->misfits(fields) : QStringList();
        !misfits.isEmpty()) {
        accountBadLine(frame, line,
                       LineResult{frame.path, line.number, fields.at(0), LineOutcome::SetAside,
                                  std::nullopt, fields.at(1)},
                       misfits, FailureNumber::UpdateRefused);
        return;
    }
    HeldLineOutput& output = frame.output;
    VehicleLineContext context{frame.rowContext, output,
                               [&output](const QString& text) { output.writeLog(text); },
                               frame.companyId, frame.staffId};
    beginLine(frame, line, before);
    const VehicleOutcome outcome = frame.units.runUnit(
        [&] {
            context.vehicleKey = 0;
            return vehicles_.importVehicle(fields, context);
        },
        [&] { output.drop(); });
    frame.units.endUnit(outcome == VehicleOutcome::Imported);
    output.show();
    LineResult result{frame.path,   line.number, fields.at(0), LineOutcome::Imported,
                      std::nullopt, fields.at(1)};
    accountVehicleLine(frame, line, std::move(result), outcome, context.vehicleKey);
    if (outcome == VehicleOutcome::Imported)
        host_.interaction().processPendingEvents();
}

void ConversionRun::beginLine(PassFrame& frame, const SetLine& line, const PhaseStatistics& before)
{
    // A line starts to hold back what it shows when it may have to run again.
    beginUnit(frame, line, before);
    if (frame.units.unitUnlocked())
        frame.output.hold();
}

void ConversionRun::convertPass(LineReader& input, PassFrame& frame)
{
    std::unique_ptr<LineSets> sets;
    if (conversion_ == Conversion::InSets) {
        if (frame.vehiclePass())
            sets = std::make_unique<VehicleLineSets>(frame, lineByLine(frame), linesPerSet_,
                                                     vehicles_);
        else
            sets = std::make_unique<AddressLineSets>(frame, lineByLine(frame), linesPerSet_);
    }
    // A batch lost to another client's locks is done again once it has let go of its own.
    frame.units.repeatLostBatches(
        frame.repeats,
        [&] {
            convertLines(input, frame, sets.get());
            frame.units.commitPending();
        },
        [&](const Failure& failure) {
            ids_.forgetReserved();
            if (sets)
                sets->discard();
            returnToBatchStart(frame, input, failure);
        });
}

std::function<void(const SetLine&)> ConversionRun::lineByLine(PassFrame& frame)
{
    return [this, &frame](const SetLine& line) {
        frame.lineInHand = LinePlace{frame.path, line.number};
        if (frame.vehiclePass())
            convertVehicleLine(line, frame);
        else
            convertAddressLine(line, frame);
    };
}

void ConversionRun::convertLines(LineReader& input, PassFrame& frame, LineSets* sets)
{
    const auto lineByLine = this->lineByLine(frame);
    SetLine line;
    for (;;) {
        frame.lineInHand.reset();
        bool more = false;
        line.offset = input.bytesRead();
        try {
            more = input.readLine(line.raw);
        } catch (const Failure&) {
            // The lines before the one that cannot be read are converted, as one by one.
            if (sets)
                sets->finish();
            frame.lineInHand.reset();
            throw;
        }
        if (!more)
            break;
        line.number = input.lineNumber();
        line.bytesRead = input.bytesRead();
        line.cut = input.lineWasCut();
        frame.lineInHand = LinePlace{frame.path, line.number};
        if (!sets || !sets->take(line))
            lineByLine(line);
    }
    if (sets)
        sets->finish();
}

// What a run holds from its start to its end, in the order it lets go of it: the line in
// hand first, the window state last.
struct RunInHand {
    RunInHand(ConversionHost& host, const RowContext& context, const BadLines& badLineChoice)
        : rowContext(context),
          output(host.interaction(), [&host](const QString& text) { host.writeLog(text); }),
          deferral(QDir(host.workFolder())
                       .filePath(QString::fromLatin1(ConversionRun::deferralFileName))),
          cleanup{host, input, deferral}, decided(host), badLines(badLineChoice)
    {
    }
    void writeLog(const QString& text) { output.writeLog(text); }

    const RowContext rowContext;
    HeldLineOutput output;
    std::optional<LineReader> input;
    QFile deferral;
    RunCleanup cleanup;
    DecidedLines decided;
    RepeatedLines repeated;
    // Released after the last batch is committed.
    std::unique_ptr<ConversionLock> otherRuns;
    std::optional<LineTransactions> units;
    // The line in hand names itself in the report of a failure that arises while it is
    // handled; there is none while a line is being read, the reader names that line itself.
    std::optional<LinePlace> lineInHand;
    qint32 companyId = 0;
    qint32 defaultStaffId = 0;
    QString addressFile;
    // The DebiAddr line of each deferred line, in the order of the deferral file.
    QList<qint64> deferredFrom;
    BadLines badLines;
    // The target's columns, and the checks of each kind of line against them.
    TargetColumns target;
    std::unique_ptr<LineCheck> addressCheck;
    std::unique_ptr<LineCheck> vehicleCheck;
};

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
    // The tables of the run's phases are no one else's to lock together.
    const auto writeTablesDone = qScopeGuard([this] { connection_.setWriteTables({}); });
    RunInHand run(host_, RowContext{connection_, ids_, clock_},
                  BadLines(badLineChoice_, trialRun_));
    try {
        if (!host_.checkInput() || !prepareRun(run))
            return RunOutcome::NotStarted;
        run.cleanup.armed = true;
        host_.setConversionRunning(true);
        waitForOtherRuns(run);
        beginRun(run);
        connection_.setWriteTables(addressTables);
        for (int pass = 0; pass <= 1; ++pass)
            convertAddressPass(run, pass);
        convertVehiclePass(run);
        host_.runOver(RunOutcome::Completed, statistics_);
        QString text = trialRun_ ? finalText + trialFinalText : finalText;
        if (const qint64 setAside = statistics_.setAside(); setAside > 0)
            text += (trialRun_ ? QStringLiteral("; ") : QStringLiteral(" ")) +
                    setAsideFinalText.arg(BadLines::linesText(setAside), BadLines::setAsideWord());
        host_.showFinalMessage(finalTitle, text);
        return RunOutcome::Completed;
    } catch (const Failure& failure) {
        endFailedRun(run, failure);
        if (failure.number() == int(FailureNumber::Interrupted))
            return RunOutcome::Stopped;
    } catch (const std::exception& e) {
        endFailedRun(run, Failure(FailureNumber::Runtime, QString::fromLocal8Bit(e.what())));
    }
    return RunOutcome::Failed;
}

bool ConversionRun::prepareRun(RunInHand& run)
{
    counters_.reset();
    host_.clearLog();
    statistics_ = RunStatistics();
    currentPhase_ = nullptr;
    run.companyId = host_.selectedCompanyId();
    const std::optional<qint32> staff = lookUpDefaultStaff(run);
    if (!staff)
        return false;
    run.defaultStaffId = *staff;
    return true;
}

QString ConversionRun::defaultStaffQuery(qint32 companyId)
{
    return staffQueryText + plainDecimal(companyId);
}

std::optional<qint32> ConversionRun::lookUpDefaultStaff(RunInHand& run)
{
    const auto staff =
        connection_.openRecordset(defaultStaffQuery(run.companyId), 2, 0, 3);
    if (staff->isEof()) {
        run.writeLog(noStaffText);
        staff->close();
        return std::nullopt;
    }
    bool ok = false;
    const qint32 id = staff->fields()[QStringLiteral("StafStaffID")].value().toInt(&ok);
    if (!ok)
        throw Failure(FailureNumber::Runtime, QStringLiteral("StafStaffID ist keine ganze Zahl"));
    staff->close();
    return id;
}

void ConversionRun::waitForOtherRuns(RunInHand& run)
{
    run.otherRuns = ConversionLock::forConnection(connection_);
    if (run.otherRuns->tryLock())
        return;
    run.writeLog(otherRunText);
    while (!run.otherRuns->tryLock(otherRunPollMs))
        host_.interaction().processPendingEvents();
}

void ConversionRun::beginRun(RunInHand& run)
{
    // Only now the run begins: a refused start, or one that waited, leaves the last run's
    // reject file as it was.
    host_.runStarted();
    // What the target takes, from its own catalogue, before the first line is sent.
    run.target = TargetColumns::read(connection_);
    run.addressCheck = std::make_unique<AddressValueCheck>(run.target, connection_.backend(),
                                                           run.companyId, clock_);
    run.vehicleCheck = vehicles_.valueCheck(ValueCheckContext{
        run.target, connection_.backend(), run.rowContext, run.companyId, run.defaultStaffId});
    run.writeLog(addressSectionText);
    host_.interaction().setBusyCursor(true);
    run.units.emplace(connection_,
                      trialRun_ ? LineTransactions::Mode::Trial : LineTransactions::Mode::Store);
    // The report's rows before the counters: what the counters show, the report holds.
    run.units->setBatchEnded([this, &decided = run.decided](qint64 counted) {
        decided.handOver();
        countStoredLines(counted);
    });
    if (gapBetweenBatches_)
        run.units->setGapBetweenBatches(*gapBetweenBatches_);
    if (linesPerCommit_)
        run.units->setLinesPerCommit(*linesPerCommit_);
    if (waitClock_)
        run.units->setWaitClock(*waitClock_);
    run.addressFile = host_.addressPath();
}

void ConversionRun::convertAddressPass(RunInHand& run, int pass)
{
    const QString inputPath = pass == 0 ? run.addressFile : run.deferral.fileName();
    run.input.emplace(inputPath);
    if (pass == 0)
        openDeferralFile(run.deferral);
    convertPhase(run, pass == 0 ? statistics_.addressPass1 : statistics_.addressPass2, inputPath,
                 pass == 0 ? AddressPass1 : AddressPass2, [&run, pass] {
                     run.input->close();
                     if (pass == 0)
                         closeDeferralFile(run.deferral);
                 });
}

void ConversionRun::convertVehiclePass(RunInHand& run)
{
    run.repeated.addressPassesDone();
    run.writeLog(vehicleSectionText);
    connection_.setWriteTables(vehicleTables);
    const QString vehiclePath = host_.vehiclePath();
    // One over-long vehicle line is skipped like any line without six fields; it must not
    // keep every vehicle after it out.
    run.input.emplace(vehiclePath, LineReader::OverLongLine::Cut);
    convertPhase(run, statistics_.vehicles, vehiclePath, VehiclePass, [&run] {
        run.units->endRun();
        run.input->close();
    });
    if (statistics_.vehicles.lines == 0) {
        statistics_.vehicleFileEmpty = true;
        run.writeLog(noVehiclesText);
    }
    // Everything is stored: a run that waits need not wait for the message to be read.
    run.otherRuns->release();
    run.otherRuns.reset();
}

void ConversionRun::convertPhase(RunInHand& run, PhaseStatistics& stats, const QString& path,
                                 int phase, const std::function<void()>& endPhase)
{
    currentPhase_ = &stats;
    const PhaseClock phaseClock(stats, connection_);
    PassFrame frame{host_,
                    run.output,
                    *run.units,
                    run.rowContext,
                    stats,
                    run.decided,
                    run.lineInHand,
                    path,
                    phase,
                    run.input->size(),
                    phase == VehiclePass ? nullptr : &run.deferral,
                    run.addressFile,
                    run.deferredFrom,
                    run.companyId,
                    run.defaultStaffId,
                    run.repeated,
                    phase == AddressPass1  ? run.addressCheck.get()
                    : phase == VehiclePass ? run.vehicleCheck.get()
                                           : nullptr,
                    run.badLines,
                    statistics_.setAside()};
    convertPass(*run.input, frame);
    endPhase();
}

void ConversionRun::endFailedRun(RunInHand& run, const Failure& failure)
{
    // What the failing line showed before the failure belongs before the report.
    run.output.show();
    const LineTransactions::BatchEnd end =
        run.units ? run.units->abandonUnit() : LineTransactions::BatchEnd::Stored;
    const QList<LineResult> unclaimed = run.decided.handOverUnwritten();
    takeBackUnclaimedLines(unclaimed);
    if (end == LineTransactions::BatchEnd::Unknown && !unclaimed.isEmpty())
        run.writeLog(unknownBatchText.arg(linesText(unclaimed)));
    // Asked for: nothing to report. Said before the run is over, so its own log has it too.
    const bool stopped = failure.number() == int(FailureNumber::Interrupted);
    if (stopped)
        run.writeLog(stoppedText);
    statistics_.endedAtBadLine = run.badLines.endedRun();
    host_.runOver(stopped ? RunOutcome::Stopped : RunOutcome::Failed, statistics_);
    if (stopped)
        return;
    // A batch's commit is no line's doing.
    const bool lineFailed = run.lineInHand && !(run.units && run.units->commitFailed());
    host_.reportError(lineFailed ? run.lineInHand->describe(failure) : failure,
                      QString::fromLatin1(moduleName), QString::fromLatin1(procedureName));
}

} // namespace morv
