// A run beside other clients of its database: a batch that loses out to another client's locks
// (chosen as a deadlock's victim, or a lock waited for in vain) is done again from its start, a
// few times at most, and the run goes on with the rows, log, reject file, report and counters
// of a run that never met it; after that it ends with the server's reason. On the PostgreSQL
// test bed, a true deadlock with another client that locks the tables in the other order
// costs a batch, not the run, and a reader is never held up by the run.
#include "ExportFixture.h"
#include "FailAtStatement.h"
#include "RunFixture.h"
#include "RunSnapshot.h"
#include "VehicleImport.h"

#include <QDir>
#include <QProcess>
#include <QTest>

using namespace morv;
using namespace morv::test;

namespace {

const QString repeated = QStringLiteral("Sperrkonflikt mit einem anderen Benutzer der Datenbank");

// Two addresses with their vehicles in pass 1, one of them with a second contact person, a
// line the reject file takes, and an address whose key Orb holds, re-keyed in pass 2.
void prepare(RunFixture& fx, ConversionRun::Conversion conversion)
{
    fx.conversion = conversion;
    fx.linesPerSet = 2;
    fx.gapBetweenBatches = 0;
    fx.addForeignAddress(9);
    AddressFields first{QStringLiteral("1")};
    first.second = QStringLiteral("Frau Muster");
    fx.setAddresses({first.line(), AddressFields{QStringLiteral("2")}.line(),
                     AddressFields{QStringLiteral("ABC")}.line(),
                     AddressFields{QStringLiteral("9")}.line(),
                     AddressFields{QStringLiteral("3")}.line()});
    fx.setVehicles(
        {VehicleFields{QStringLiteral("1")}.line(),
         VehicleFields{.owner = QStringLiteral("2"), .chassis = QStringLiteral("VF3")}.line(),
         VehicleFields{QStringLiteral("99")}.line()});
}

// What the run left, against the run that met no conflict: the same in all but its log and
// its beeps, which show the lines of the batch done again once more (the log is checked on
// its own).
void compareWithoutRepeats(const RunFixture& fx, RunOutcome outcome, const RunFixture& reference)
{
    const RunSnapshot expected = snapshotOf(reference, RunOutcome::Completed);
    RunSnapshot actual = snapshotOf(fx, outcome);
    actual.log = expected.log;
    actual.beeps = expected.beeps;
    compareRuns(expected, actual);
}

// An insert into the table, in the words of either engine, alone or among the inserts of a set
// that go as one statement.
bool insertsInto(const QString& sql, const QString& table)
{
    return (sql.startsWith(QLatin1String("INSERT")) || sql.startsWith(QLatin1String("WITH"))) &&
           (sql.contains(QStringLiteral("INTO [%1]").arg(table)) ||
            sql.contains(QStringLiteral("INTO %1 ").arg(table)));
}

qsizetype repeatsIn(const QStringList& log)
{
    return std::count_if(log.cbegin(), log.cend(),
                         [](const QString& text) { return text.startsWith(repeated); });
}

// The run of the same export that meets no conflict, on a database that holds the given rows
// from its start.
struct Reference {
    explicit Reference(ConversionRun::Conversion conversion, const QStringList& rows = {})
        : fx(&vehicles)
    {
        prepare(fx, conversion);
        for (const QString& row : rows)
            fx.db.exec(row);
        if (fx.run() != RunOutcome::Completed)
            qFatal("the reference run failed");
    }
    VehicleImport vehicles;
    RunFixture fx;
};

} // namespace

class tst_LockConflicts : public QObject {
    Q_OBJECT

private slots:
    void batchLostToLocksIsDoneAgain_data();
    void batchLostToLocksIsDoneAgain();
    void conflictThatStaysEndsTheRunWithItsReason_data();
    void conflictThatStaysEndsTheRunWithItsReason();
    void deadlockWithAnotherClientCostsABatch();
    void readerIsNeverHeldUp();
};

void tst_LockConflicts::batchLostToLocksIsDoneAgain_data()
{
    QTest::addColumn<ConversionRun::Conversion>("conversion");
    QTest::addColumn<FailAtStatement::Mode>("mode");
    QTest::addColumn<QString>("table");
    const auto lineByLine = ConversionRun::Conversion::LineByLine;
    const auto inSets = ConversionRun::Conversion::InSets;
    // The second bank row of the first pass: the batch has stored a line (or a set) before.
    QTest::newRow("deadlock victim, line by line")
        << lineByLine << FailAtStatement::Mode::TransactionLost << "Banks";
    QTest::newRow("deadlock victim, in sets")
        << inSets << FailAtStatement::Mode::TransactionLost << "Banks";
    QTest::newRow("lock waited for in vain, line by line")
        << lineByLine << FailAtStatement::Mode::LockTimeout << "Banks";
    QTest::newRow("lock waited for in vain, in sets")
        << inSets << FailAtStatement::Mode::LockTimeout << "Banks";
    // The second vehicle's odometer reading: the vehicle pass's batch alone is done again.
    QTest::newRow("deadlock victim among the vehicles")
        << inSets << FailAtStatement::Mode::TransactionLost << "Kilometerstand";
}

void tst_LockConflicts::batchLostToLocksIsDoneAgain()
{
    QFETCH(ConversionRun::Conversion, conversion);
    QFETCH(FailAtStatement::Mode, mode);
    QFETCH(QString, table);
    const Reference reference(conversion);

    VehicleImport vehicles;
    RunFixture fx(&vehicles);
    prepare(fx, conversion);
    FailAtStatement fail(*fx.connection);
    int inserts = 0;
    const bool linesAlone = conversion == ConversionRun::Conversion::LineByLine;
    // The first set holds both vehicles; one by one, the second line's row.
    const int nth = linesAlone || table == QLatin1String("Banks") ? 2 : 1;
    fail.armWhen([&](const QString& sql) { return insertsInto(sql, table) && ++inserts == nth; },
                 mode);

    const RunOutcome outcome = fx.run();
    QCOMPARE(outcome, RunOutcome::Completed);
    QVERIFY(fail.fired());
    compareWithoutRepeats(fx, outcome, reference.fx);

    // Once logged why, the batch's lines show again from its first line.
    QCOMPARE(repeatsIn(fx.host.log), 1);
    const QStringList& log = fx.host.log;
    const qsizetype at =
        std::find_if(log.cbegin(), log.cend(),
                     [](const QString& text) { return text.startsWith(repeated); }) -
        log.cbegin();
    const QString file = table == QLatin1String("Banks") ? fx.host.addresses : fx.host.vehicles;
    QVERIFY2(log.at(at).contains(
                 QStringLiteral("ab Zeile 1 von %1").arg(QDir::toNativeSeparators(file))) &&
                 log.at(at).contains(QLatin1String("(1. Wiederholung)")) &&
                 log.at(at).contains(QLatin1String("Eingespeister Fehler")),
             qPrintable(log.at(at)));
    const QStringList& expected = reference.fx.host.log;
    const qsizetype batchStart =
        expected.indexOf(table == QLatin1String("Banks")
                             ? QStringLiteral("*** Adressen werden konvertiert ***")
                             : QStringLiteral("*** Fahrzeuge werden konvertiert ***")) +
        1;
    QCOMPARE(log.mid(at + 1), expected.mid(batchStart));
    QCOMPARE(log.mid(0, batchStart), expected.mid(0, batchStart));
}

void tst_LockConflicts::conflictThatStaysEndsTheRunWithItsReason_data()
{
    addConversionRows();
}

// The re-keyed address of the second pass loses out every time: after three repeats the run
// ends with the server's reason, the first pass's lines stored.
void tst_LockConflicts::conflictThatStaysEndsTheRunWithItsReason()
{
    QFETCH(ConversionRun::Conversion, conversion);
    VehicleImport vehicles;
    RunFixture fx(&vehicles);
    prepare(fx, conversion);
    FailAtStatement fail(*fx.connection);
    // Only the second pass asks for a new address key.
    bool secondPass = false;
    fail.armWhen(
        [&](const QString& sql) {
            secondPass = secondPass || (sql.contains(QLatin1String("MAX(")) &&
                                        sql.contains(QLatin1String("AdreAddrId")));
            return secondPass && insertsInto(sql, QStringLiteral("Banks"));
        },
        FailAtStatement::Mode::TransactionLost, 1000);

    QCOMPARE(fx.run(), RunOutcome::Failed);

    QCOMPARE(repeatsIn(fx.host.log), 3);
    QVERIFY(fx.host.log.filter(repeated).last().contains(QLatin1String("(3. Wiederholung)")));
    QCOMPARE(fx.host.reports.size(), 1);
    QVERIFY2(fx.host.reports.first().description.contains(
                 QLatin1String("has been chosen as the deadlock victim")),
             qPrintable(fx.host.reports.first().description));
    QCOMPARE(fx.host.countA, QStringLiteral("3"));
    QCOMPARE(fx.db.count(QStringLiteral("Banks")), 3);
    QCOMPARE(fx.host.skipped.size(), 1);
    QVERIFY(!fx.connection->inTransaction());
}

// The run takes its tables in one order; an Orb user's transaction that holds a later one and
// then asks for the first closes a circle, which the server breaks by giving up the run's
// transaction (the other client waits far longer before it looks for a deadlock). The run
// does its batch again once the other client has gone on, and completes.
void tst_LockConflicts::deadlockWithAnotherClientCostsABatch()
{
    if (!TestDatabase::onServer())
        QSKIP("a deadlock between two clients of the PostgreSQL test bed");
#ifdef Q_OS_WIN
    QSKIP("The other client is psql, a program of the machine underneath");
#endif
    const QString contact =
        QStringLiteral("INSERT INTO Ansprechpartner (AnspAddrId, AnspContactID, CreateBy, "
                       "RecordID) VALUES (9, 1, 'ANDERER', 900001)");
    const QString address =
        QStringLiteral("INSERT INTO Adress (AdreAddrId, AdreSearchField, CreateBy, RecordID) "
                       "VALUES (8000, 'ANDERER', 'ANDERER', 900002)");
    const Reference reference(ConversionRun::Conversion::InSets, {contact, address});
    VehicleImport vehicles;
    RunFixture fx(&vehicles);
    prepare(fx, ConversionRun::Conversion::InSets);
    QProcess other;
    other.start(QStringLiteral("psql"), fx.db.psqlArguments());
    QVERIFY(other.waitForStarted());
    other.write(QStringLiteral(
                    "SET deadlock_timeout = '10min';\n"
                    "BEGIN;\n"
                    "%1;\n"
                    "SELECT 'bereit';\n"
                    // Once the run waits for the table this client holds, it asks for the run's.
                    "DO $$ BEGIN WHILE NOT EXISTS (SELECT 1 FROM pg_locks l JOIN pg_stat_activity "
                    "a ON a.pid = l.pid WHERE NOT l.granted AND a.datname = current_database() "
                    "AND l.pid <> pg_backend_pid()) LOOP PERFORM pg_sleep(0.01); END LOOP; END "
                    "$$;\n"
                    "%2;\n"
                    "COMMIT;\n"
                    "SELECT 'fertig';\n")
                    .arg(contact, address)
                    .toUtf8());
    other.closeWriteChannel();
    QByteArray said;
    while (!said.contains("bereit") && other.waitForReadyRead(30000))
        said += other.readAllStandardOutput();
    QVERIFY2(said.contains("bereit"), other.readAllStandardError().constData());

    const RunOutcome outcome = fx.run();
    QCOMPARE(outcome, RunOutcome::Completed);

    QVERIFY(other.waitForFinished(30000));
    said += other.readAllStandardOutput();
    QVERIFY2(said.contains("fertig"), other.readAllStandardError().constData());
    QCOMPARE(repeatsIn(fx.host.log), 1);
    QVERIFY2(fx.host.log.filter(repeated).first().contains(QLatin1String("deadlock detected")),
             qPrintable(fx.host.log.filter(repeated).first()));
    QVERIFY(fx.host.reports.isEmpty());
    QCOMPARE(fx.host.countA, QStringLiteral("4"));
    QCOMPARE(fx.db.count(QStringLiteral("Adress")), 6);
    QCOMPARE(fx.db.count(QStringLiteral("Ansprechpartner")), 6);
    compareWithoutRepeats(fx, outcome, reference.fx);
}

// Whatever the run holds, a reader (Orb's customer search) reads every table it writes at once:
// asked before each statement of the run's transactions, with a wait of a tenth of a second.
void tst_LockConflicts::readerIsNeverHeldUp()
{
    if (!TestDatabase::onServer())
        QSKIP("the embedded database has readers of its own");
    VehicleImport vehicles;
    RunFixture fx(&vehicles);
    prepare(fx, ConversionRun::Conversion::InSets);
    auto reader = fx.db.open();
    reader->execute(QStringLiteral("SET lock_timeout = 100"), {});
    struct Reader : StatementObserver {
        DbConnection* run = nullptr;
        DbConnection* reader = nullptr;
        int reads = 0;
        QStringList refused;
        void beforeStatement(const QString&) override
        {
            if (!run->inTransaction())
                return;
            for (const char* table : runTables) {
                try {
                    const auto rows = reader->select(
                        QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)), {});
                    rows->statement->next();
                    rows->statement->finish();
                    ++reads;
                } catch (const Failure& failure) {
                    refused << failure.description();
                }
            }
        }
    } other;
    other.run = fx.connection.get();
    other.reader = reader.get();
    fx.connection->setObserver(&other);

    QCOMPARE(fx.run(), RunOutcome::Completed);

    QVERIFY2(other.refused.isEmpty(), qPrintable(other.refused.join(u'\n')));
    QVERIFY(other.reads > 100);
}

QTEST_GUILESS_MAIN(tst_LockConflicts)
#include "tst_LockConflicts.moc"
