#include "ImportUndo.h"

#include "ConversionLock.h"
#include "DbConnection.h"
#include "Failure.h"
#include "LineTransactions.h"
#include "SchemaReferences.h"
#include "StoredRows.h"
#include "TrialRunText.h"
#include "UndoHost.h"
#include "UndoSet.h"
#include "UserInteraction.h"
#include "WrittenTables.h"

#include <QElapsedTimer>
#include <optional>

namespace morv {

namespace {

const QString startText = QStringLiteral("*** Import für Mandant %1 wird zurückgenommen ***");
const QString vehiclesText = QStringLiteral("*** Fahrzeuge werden zurückgenommen ***");
const QString addressesText = QStringLiteral("*** Adressen werden zurückgenommen ***");
const QString otherRunText =
    QStringLiteral("Eine andere Konvertierung oder Rücknahme läuft auf dieser Datenbank, warte …");
const QString finalTitle = QStringLiteral("Info");
const QString finalText =
    QStringLiteral("Import zurückgenommen: %1 Adressen und %2 Fahrzeuge entfernt, %3 Adressen "
                   "und %4 Fahrzeuge behalten.");
constexpr int otherRunPollMs = 200;
// A write that writes nothing: the first write of a set takes the write lock.
const QString writeFirstText = QStringLiteral("DELETE FROM Fahr_Freifelder WHERE 1=0");

// The tables read and written, locked on a server in this order before a set decides: the
// written ones each before the tables that hang on it, then those that point at them.
QStringList lockOrder(const SchemaReferences& schema)
{
    QStringList tables;
    for (const WrittenTable& table : writtenTables())
        tables.prepend(table.name);
    return tables + schema.referencingTables();
}

QString logLine(const UndoResult& result)
{
    const QString what = result.kind == UndoResult::Kind::Address
                             ? QStringLiteral("Adresse %1").arg(result.orbKey)
                             : QStringLiteral("Fahrzeug %1").arg(result.orbKey);
    if (result.removed)
        return what + QStringLiteral(" entfernt");
    return what + QStringLiteral(" bleibt: ") + result.reason;
}

// The results of the batch in hand, handed to the host once the batch is stored.
class PendingResults {
public:
    PendingResults(UndoHost& host, UndoStatistics& statistics)
        : host_(host), statistics_(statistics)
    {
    }
    void add(const QList<UndoResult>& results) { pending_ += results; }
    void handOver()
    {
        for (const UndoResult& result : std::as_const(pending_)) {
            UndoPassStatistics& pass = result.kind == UndoResult::Kind::Address
                                           ? statistics_.addresses
                                           : statistics_.vehicles;
            ++pass.considered;
            if (result.removed)
                ++pass.removed;
        }
        host_.unitsDecided(pending_);
        pending_.clear();
    }
    void drop() { pending_.clear(); }

private:
    UndoHost& host_;
    UndoStatistics& statistics_;
    QList<UndoResult> pending_;
};

// Time and statements of a pass, kept on every way out of it.
class PassClock {
public:
    PassClock(UndoPassStatistics& stats, const DbConnection& connection)
        : stats_(stats), connection_(connection), start_(connection.statementCount())
    {
        timer_.start();
    }
    ~PassClock() { stop(); }
    void stop()
    {
        if (stopped_)
            return;
        stopped_ = true;
        stats_.milliseconds = timer_.elapsed();
        stats_.statements = connection_.statementCount() - start_;
    }

private:
    UndoPassStatistics& stats_;
    const DbConnection& connection_;
    quint64 start_;
    QElapsedTimer timer_;
    bool stopped_ = false;
};

struct SetOutcome {
    QList<UndoResult> results;
    std::optional<qint64> last;
    bool more = false;
};

} // namespace

ImportUndo::ImportUndo(DbConnection& connection, UndoHost& host)
    : connection_(connection), host_(host)
{
}

UndoOutcome ImportUndo::run(qint32 companyId)
{
    statistics_ = UndoStatistics();
    PassClock vehiclePass(statistics_.vehicles, connection_);
    std::optional<PassClock> addressPass;

    PendingResults pending(host_, statistics_);
    std::unique_ptr<ConversionLock> otherRuns;
    std::optional<LineTransactions> units;
    struct Cursor {
        ~Cursor() { interaction.setBusyCursor(false); }
        UserInteraction& interaction;
    } cursor{host_.interaction()};
    try {
        otherRuns = ConversionLock::forConnection(connection_);
        if (!otherRuns->tryLock()) {
            host_.writeLog(otherRunText);
            while (!otherRuns->tryLock(otherRunPollMs))
                host_.interaction().processPendingEvents();
        }
        host_.undoStarted();
        host_.writeLog(startText.arg(companyId));
        host_.interaction().setBusyCursor(true);

        const SchemaReferences schema = SchemaReferences::read(connection_);
        const StoredRows rows(connection_, schema.readColumns());
        const QStringList locked = lockOrder(schema);
        units.emplace(connection_,
                      trialRun_ ? LineTransactions::Mode::Trial : LineTransactions::Mode::Store);
        units->setBatchEnded([&pending] { pending.handOver(); });

        // One set: read under the write lock once the set writes, so that what it removes
        // rests on what the lock now guards.
        bool removing = false;
        const auto runSet = [&](const std::function<SetOutcome()>& work) {
            units->beginUnit();
            const SetOutcome outcome = units->runUnit(
                [&] {
                    // A set after one that removed rows will most likely remove rows as well: it
                    // takes the write lock before it reads, not after, so it reads once.
                    if (removing && !connection_.inTransaction())
                        connection_.execute(writeFirstText, {});
                    if (connection_.inTransaction()) {
                        for (const QString& table : locked)
                            connection_.lockForWriting(table);
                    }
                    return work();
                },
                [] {});
            removing = std::any_of(outcome.results.cbegin(), outcome.results.cend(),
                                   [](const UndoResult& r) { return r.removed; });
            units->endUnit(outcome.results.size(), 0);
            pending.add(outcome.results);
            QStringList lines;
            lines.reserve(outcome.results.size());
            for (const UndoResult& result : outcome.results)
                lines.append(logLine(result));
            host_.writeLogLines(lines);
            host_.interaction().processPendingEvents();
            return outcome;
        };

        // The pages of one pass, each set taken by the given step.
        const auto runPass = [&](const WrittenTable& table, const QString& orderColumn,
                                 void (UndoSet::*take)(const QList<StoredRow>&)) {
            for (std::optional<qint64> after;;) {
                const SetOutcome outcome = runSet([&] {
                    SetOutcome set;
                    const QList<StoredRow> page =
                        rows.inOrderAfter(table, orderColumn, after, unitsPerSet);
                    set.more = page.size() == unitsPerSet;
                    if (!page.isEmpty())
                        set.last = page.last().value(orderColumn).toLongLong();
                    UndoSet undo(connection_, rows, schema, companyId);
                    (undo.*take)(page);
                    undo.decide();
                    undo.remove();
                    set.results = undo.results();
                    return set;
                });
                if (!outcome.more)
                    break;
                after = outcome.last;
            }
        };

        // The vehicles in the order the conversion wrote them (their keys are counted up), then
        // the addresses in the same order (their record numbers are): a vehicle that stays keeps
        // its address.
        host_.writeLog(vehiclesText);
        runPass(fahrzeugeTable(), fahrzeugeTable().ownerColumn, &UndoSet::takeVehicles);
        units->commitPending();
        vehiclePass.stop();

        addressPass.emplace(statistics_.addresses, connection_);
        host_.writeLog(addressesText);
        runPass(adressTable(), QStringLiteral("RecordID"), &UndoSet::takeAddresses);
        units->endRun();
        units.reset();
        // Everything is stored: another run that waits need not wait for the message.
        otherRuns->release();
        otherRuns.reset();
        addressPass->stop();
        const UndoPassStatistics& a = statistics_.addresses;
        const UndoPassStatistics& v = statistics_.vehicles;
        // A trial says so in the first thing a person reads of its end.
        const QString text = finalText.arg(a.removed)
                                 .arg(v.removed)
                                 .arg(a.considered - a.removed)
                                 .arg(v.considered - v.removed);
        host_.interaction().showMessage(finalTitle, trialRun_ ? text + u' ' + trialRunText() : text,
                                        MessageIcon::Information);
        return UndoOutcome::Completed;
    } catch (const Failure& failure) {
        // The sets before the failing one are kept and handed over; a batch that could not be
        // kept takes its results with it.
        if (units)
            units->abandonUnit();
        pending.drop();
        host_.reportError(failure, QString::fromLatin1(moduleName),
                          QString::fromLatin1(procedureName));
    } catch (const std::exception& e) {
        if (units)
            units->abandonUnit();
        pending.drop();
        host_.reportError(Failure(FailureNumber::Runtime, QString::fromLocal8Bit(e.what())),
                          QString::fromLatin1(moduleName), QString::fromLatin1(procedureName));
    }
    return UndoOutcome::Failed;
}

} // namespace morv
