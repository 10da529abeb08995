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
#include <algorithm>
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
const QString stoppedText = QStringLiteral("Rücknahme abgebrochen");
const QString repeatedVehiclesText =
    QStringLiteral("die Fahrzeuge ab dem %1. werden noch einmal zurückgenommen");
const QString repeatedAddressesText =
    QStringLiteral("die Adressen ab der %1. werden noch einmal zurückgenommen");
// A batch whose commit failed with the connection: what it removed is named, and claimed
// neither in the report nor in the counts.
const QString unknownBatchText =
    QStringLiteral("Ob der letzte Block gespeichert wurde, ist unbekannt: %1; eine neue Rücknahme "
                   "für denselben Mandanten klärt es.");
// A write that writes nothing: the first write of a set takes the write lock.
const QString writeFirstText = QStringLiteral("DELETE FROM Fahr_Freifelder WHERE 1=0");

// The tables read and written, locked on a server in this order before a set decides: the
// written ones each before the tables that hang on it, then those that point at them.
QStringList lockOrder(const SchemaReferences& schema, const DbConnection& connection)
{
    QStringList tables;
    for (const WrittenTable& table : writtenTables())
        tables.prepend(table.name);
    for (const QString& table : schema.referencingTables())
        tables.append(connection.backend().quotedName(table));
    return tables;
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
    qsizetype size() const { return pending_.size(); }
    // The results after the first count are decided again.
    void dropSince(qsizetype count) { pending_.resize(std::min(count, pending_.size())); }
    // What the results in hand would remove, named by kind and keys.
    QString removedText() const
    {
        QList<qint32> keys;
        for (const UndoResult& result : pending_) {
            if (result.removed)
                keys.append(result.orbKey);
        }
        if (keys.isEmpty())
            return QString();
        const auto [first, last] = std::minmax_element(keys.cbegin(), keys.cend());
        const bool addresses = pending_.first().kind == UndoResult::Kind::Address;
        if (*first == *last) {
            return (addresses ? QStringLiteral("Adresse mit Orb-Schlüssel %1")
                              : QStringLiteral("Fahrzeug mit Orb-Schlüssel %1"))
                .arg(*first);
        }
        return (addresses ? QStringLiteral("Adressen mit Orb-Schlüssel %1 bis %2")
                          : QStringLiteral("Fahrzeuge mit Orb-Schlüssel %1 bis %2"))
            .arg(*first)
            .arg(*last);
    }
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

} // namespace

// What one set of an undo came to, and where the next one begins.
struct SetOutcome {
    QList<UndoResult> results;
    std::optional<StoredRows::PageEnd> last;
    bool more = false;
};

ImportUndo::ImportUndo(DbConnection& connection, UndoHost& host)
    : connection_(connection), host_(host)
{
}

// What an undo holds from its start to its end, in the order it lets go of it: the unit of work
// first, the results last.
struct UndoInHand {
    UndoInHand(UndoHost& host, UndoStatistics& statistics, qint32 company)
        : pending(host, statistics), companyId(company)
    {
    }

    PendingResults pending;
    // Released after the last batch is committed.
    std::unique_ptr<ConversionLock> otherRuns;
    std::optional<LineTransactions> units;
    qint32 companyId;
    // Read once the undo holds the lock.
    const SchemaReferences* schema = nullptr;
    const StoredRows* rows = nullptr;
    QStringList locked;
    // The set before removed rows.
    bool removing = false;
};

UndoOutcome ImportUndo::run(qint32 companyId)
{
    statistics_ = UndoStatistics();
    PassClock vehiclePass(statistics_.vehicles, connection_);
    std::optional<PassClock> addressPass;
    UndoInHand undo(host_, statistics_, companyId);
    struct Cursor {
        ~Cursor() { interaction.setBusyCursor(false); }
        UserInteraction& interaction;
    } cursor{host_.interaction()};
    try {
        beginUndo(undo);
        const SchemaReferences schema = SchemaReferences::read(connection_);
        const StoredRows rows(connection_, schema.readColumns());
        undo.schema = &schema;
        undo.rows = &rows;
        undo.locked = lockOrder(schema, connection_);
        undo.units.emplace(connection_, trialRun_ ? LineTransactions::Mode::Trial
                                                  : LineTransactions::Mode::Store);
        undo.units->setBatchEnded([&pending = undo.pending](qint64) { pending.handOver(); });

        // The vehicles in the order the conversion wrote them (their keys are counted up), then
        // the addresses in the same order (their record numbers are): a vehicle that stays keeps
        // its address.
        host_.writeLog(vehiclesText);
        runPass(undo, UndoPass{fahrzeugeTable(), fahrzeugeTable().ownerColumn,
                               &UndoSet::takeVehicles, repeatedVehiclesText});
        vehiclePass.stop();

        addressPass.emplace(statistics_.addresses, connection_);
        host_.writeLog(addressesText);
        runPass(undo, UndoPass{adressTable(), QStringLiteral("RecordID"), &UndoSet::takeAddresses,
                               repeatedAddressesText});
        undo.units->endRun();
        undo.units.reset();
        // Everything is stored: another run that waits need not wait for the message.
        undo.otherRuns->release();
        undo.otherRuns.reset();
        addressPass->stop();
        host_.undoOver();
        showFinalMessage();
        return UndoOutcome::Completed;
    } catch (const Failure& failure) {
        endFailedUndo(undo, failure);
        if (failure.number() == int(FailureNumber::Interrupted))
            return UndoOutcome::Stopped;
    } catch (const std::exception& e) {
        endFailedUndo(undo, Failure(FailureNumber::Runtime, QString::fromLocal8Bit(e.what())));
    }
    return UndoOutcome::Failed;
}

void ImportUndo::beginUndo(UndoInHand& undo)
{
    undo.otherRuns = ConversionLock::forConnection(connection_);
    if (!undo.otherRuns->tryLock()) {
        host_.writeLog(otherRunText);
        while (!undo.otherRuns->tryLock(otherRunPollMs))
            host_.interaction().processPendingEvents();
    }
    host_.undoStarted();
    host_.writeLog(startText.arg(undo.companyId));
    host_.interaction().setBusyCursor(true);
}

void ImportUndo::runPass(UndoInHand& undo, const UndoPass& pass)
{
    std::optional<StoredRows::PageEnd> after;
    // The pass's units so far, and where the batch in hand began: the page before it, the
    // units and the results in hand before it. A batch lost to another client's locks is done
    // again from there.
    qint64 units = 0;
    struct {
        std::optional<StoredRows::PageEnd> after;
        qint64 units = 0;
        qsizetype pending = 0;
        bool removing = false;
    } start;
    BatchRepeats repeats;
    const auto batchBegins = [&] {
        start = {after, units, undo.pending.size(), undo.removing};
        repeats.batchBegins(units);
    };
    undo.units->repeatLostBatches(
        repeats,
        [&] {
            for (;;) {
                const SetOutcome outcome = runSet(undo, batchBegins, [&] {
                    SetOutcome set;
                    const QList<StoredRow> page =
                        undo.rows->inOrderAfter(pass.table, pass.orderColumn, after, unitsPerSet);
                    set.more = page.size() == unitsPerSet;
                    if (!page.isEmpty())
                        set.last = {page.last().value(pass.orderColumn).toLongLong(),
                                    page.last().owner()};
                    UndoSet undoSet(connection_, *undo.rows, *undo.schema, undo.companyId);
                    (undoSet.*pass.take)(page);
                    undoSet.decide();
                    undoSet.remove();
                    set.results = undoSet.results();
                    return set;
                });
                units += outcome.results.size();
                if (!outcome.more)
                    break;
                after = outcome.last;
            }
            undo.units->commitPending();
        },
        [&](const Failure& failure) {
            after = start.after;
            units = start.units;
            undo.pending.dropSince(start.pending);
            undo.removing = start.removing;
            host_.writeLog(repeats.repeat(pass.repeatedText.arg(start.units + 1), failure));
        });
}

SetOutcome ImportUndo::runSet(UndoInHand& undo, const std::function<void()>& batchBegins,
                              const std::function<SetOutcome()>& work)
{
    // One set: read under the write lock once the set writes, so that what it removes rests on
    // what the lock now guards.
    undo.units->beginUnit();
    if (undo.units->unitUnlocked())
        batchBegins();
    const SetOutcome outcome = undo.units->runUnit(
        [&] {
            // A set after one that removed rows will most likely remove rows as well: it takes
            // the write lock before it reads, not after, so it reads once.
            if (undo.removing && !connection_.inTransaction())
                connection_.execute(writeFirstText, {});
            if (connection_.inTransaction()) {
                for (const QString& table : std::as_const(undo.locked))
                    connection_.lockForWriting(table);
            }
            return work();
        },
        [] {});
    undo.removing = std::any_of(outcome.results.cbegin(), outcome.results.cend(),
                                [](const UndoResult& r) { return r.removed; });
    undo.units->endUnit(outcome.results.size(), 0);
    undo.pending.add(outcome.results);
    QStringList lines;
    lines.reserve(outcome.results.size());
    for (const UndoResult& result : outcome.results)
        lines.append(logLine(result));
    host_.writeLogLines(lines);
    host_.interaction().processPendingEvents();
    return outcome;
}

void ImportUndo::showFinalMessage()
{
    const UndoPassStatistics& a = statistics_.addresses;
    const UndoPassStatistics& v = statistics_.vehicles;
    // A trial says so in the first thing a person reads of its end.
    const QString text = finalText.arg(a.removed)
                             .arg(v.removed)
                             .arg(a.considered - a.removed)
                             .arg(v.considered - v.removed);
    host_.showFinalMessage(finalTitle, trialRun_ ? text + u' ' + trialRunText() : text);
}

void ImportUndo::endFailedUndo(UndoInHand& undo, const Failure& failure)
{
    // The sets before the failing one are kept and handed over; a batch that could not be kept,
    // or whose commit failed with the connection, takes its results with it.
    const LineTransactions::BatchEnd end =
        undo.units ? undo.units->abandonUnit() : LineTransactions::BatchEnd::Stored;
    if (end == LineTransactions::BatchEnd::Unknown) {
        if (const QString removed = undo.pending.removedText(); !removed.isEmpty())
            host_.writeLog(unknownBatchText.arg(removed));
    }
    undo.pending.drop();
    host_.undoOver();
    // Asked for: nothing to report.
    if (failure.number() == int(FailureNumber::Interrupted)) {
        host_.writeLog(stoppedText);
        return;
    }
    host_.reportError(failure, QString::fromLatin1(moduleName), QString::fromLatin1(procedureName));
}

} // namespace morv
