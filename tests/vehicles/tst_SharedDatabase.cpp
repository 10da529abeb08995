// The run on a database that others use at the same time: Orb users writing, and a second
// conversion. Lines that only look things up leave the write lock to others, a line decides
// what to write under the lock, and a second run waits for the first.
#include "ConnectionFactory.h"
#include "ConversionLock.h"
#include "LineTransactions.h"
#include "RunFixture.h"
#include "StatementObserver.h"
#include "VehicleImport.h"
#include "WaitClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

namespace morv::test {

namespace {

const QString header = QStringLiteral("*** Adressen werden konvertiert ***");
const QString vehicleHeader = QStringLiteral("*** Fahrzeuge werden konvertiert ***");
const QString noVehicles = QStringLiteral("DebiFzg ist leer: keine Fahrzeuge zu konvertieren");
const QString waitText =
    QStringLiteral("Eine andere Konvertierung läuft auf dieser Datenbank, warte …");

// Before each of the run's statements, another writer tries the write lock without waiting.
class LockProbe : public StatementObserver {
public:
    explicit LockProbe(const QString& path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        if (!db.open())
            qFatal("the probe cannot open the database");
    }
    ~LockProbe() override { QSqlDatabase::removeDatabase(name_); }

    void beforeStatement(const QString&) override
    {
        QSqlQuery q(QSqlDatabase::database(name_));
        ++tries;
        if (q.exec(QStringLiteral("BEGIN IMMEDIATE")))
            q.exec(QStringLiteral("ROLLBACK"));
        else
            ++refused;
    }
    int tries = 0;
    int refused = 0;

private:
    const QString name_ = QStringLiteral("lock-probe");
};

// Runs an action before the first statement that takes the write lock once armed.
class BeforeTheLock : public StatementObserver {
public:
    void beforeStatement(const QString& sql) override
    {
        if (armed && sql.startsWith(QLatin1String("BEGIN"))) {
            armed = false;
            action();
        }
    }
    bool armed = false;
    std::function<void()> action;
};

// Time that stands still unless the test moves it; a pause is noted, with how many times the
// run had taken the write lock before it, and passes at once.
class HeldTime : public WaitClock, public StatementObserver {
public:
    explicit HeldTime(const DbConnection& connection) : connection_(connection) {}
    qint64 milliseconds() const override { return now; }
    void sleep(qint64 ms) override
    {
        pausedBefore.append(locksTaken + 1);
        now += ms;
    }
    void beforeStatement(const QString& sql) override
    {
        if (sql == QLatin1String("BEGIN IMMEDIATE")) {
            ++locksTaken;
            if (atLock)
                atLock(locksTaken);
        } else if (sql == QLatin1String("COMMIT") && connection_.inTransaction()) {
            now += batchTakes;
        }
    }
    qint64 now = 0;
    // How long each commit makes the time move on.
    qint64 batchTakes = 0;
    int locksTaken = 0;
    QList<int> pausedBefore;
    std::function<void(int lock)> atLock;

private:
    const DbConnection& connection_;
};

} // namespace

class TestSharedDatabase : public QObject {
    Q_OBJECT

private slots:
    void lookupsLeaveTheLockFree();
    void lineDecidesUnderTheLock_data();
    void lineDecidesUnderTheLock();
    void lineRunAgainIsShownOnce();
    void lockLeftFreeOnceHeldForABatchsTime_data();
    void lockLeftFreeOnceHeldForABatchsTime();
    void lockLeftFreeAfterEveryBatchWhileOthersWrite();
    void secondRunWaitsItsTurn();
    void lockOfAnEndedRunIsTakenOver();
    void lockFileThatCannotBeMadeStopsTheRun();

private:
    VehicleImport vehicles_;
};

// A second run over the same files writes nothing: then it never holds the write lock, where
// the first one did.
void TestSharedDatabase::lookupsLeaveTheLockFree()
{
    RunFixture fx(&vehicles_);
    fx.addForeignAddress(30);
    fx.setAddresses(
        {AddressFields{QStringLiteral("10")}.line(), AddressFields{QStringLiteral("30")}.line()});
    fx.setVehicles(
        {VehicleFields{QStringLiteral("10")}.line(), VehicleFields{QStringLiteral("99")}.line()});
    LockProbe probe(fx.db.path());
    fx.connection->setObserver(&probe);

    QCOMPARE(fx.run(), RunOutcome::Completed);
    QVERIFY(probe.refused > 0);

    probe.tries = 0;
    probe.refused = 0;
    QCOMPARE(fx.run(), RunOutcome::Completed);
    fx.connection->setObserver(nullptr);
    QVERIFY(probe.tries > 0);
    QCOMPARE(probe.refused, 0);
    QCOMPARE(fx.host.countA, QStringLiteral("0"));
    QCOMPARE(fx.host.countF, QStringLiteral("0"));
}

// Another writer stores, just before the run takes the lock, what the line was about to
// write: the line sees it, as it decides again under the lock, and shows only that decision.
void TestSharedDatabase::lineDecidesUnderTheLock_data()
{
    QTest::addColumn<QString>("armedBy");
    QTest::addColumn<QString>("otherWrites");
    QTest::addColumn<QStringList>("log");

    const QString marker = QStringLiteral("/10/HH-AB 123/WVWZZZ1JZ3W000001/");
    QTest::newRow("an Orb address takes the export key")
        << header << "INSERT INTO Adress (AdreAddrId, CreateBy, RecordID) VALUES (10, 'ORB', 9000)"
        << QStringList{
               header,
               QStringLiteral("- Eine Adresse mit der ID 10 gibt es schon in der Ziel-Datenbank"),
               QStringLiteral("- Es wurde für diese Adresse die neue ID 11 vergeben"),
               vehicleHeader, QStringLiteral("Importiere Fahrzeug ") + marker};
    QTest::newRow("the vehicle is stored by someone else")
        << vehicleHeader
        << QStringLiteral("INSERT INTO Fahrzeuge (FahrFahrzeugID, CreateBy, RecordID) "
                          "VALUES (500, '%1', 9000)")
               .arg(marker)
        << QStringList{header, QStringLiteral("Konvertiert wird Adresse mit ID 10"), vehicleHeader,
                       QStringLiteral("Fahrzeug ") + marker +
                           QStringLiteral(" wurde schon importiert...")};
}

void TestSharedDatabase::lineDecidesUnderTheLock()
{
    QFETCH(QString, armedBy);
    QFETCH(QString, otherWrites);
    QFETCH(QStringList, log);
    RunFixture fx(&vehicles_);
    fx.setAddresses({AddressFields{QStringLiteral("10")}.line()});
    fx.setVehicles({VehicleFields{QStringLiteral("10")}.line()});
    BeforeTheLock observer;
    observer.action = [&] { fx.db.exec(otherWrites); };
    fx.connection->setObserver(&observer);
    fx.host.onLog = [&](const QString& text) {
        if (text == armedBy)
            observer.armed = true;
    };

    QCOMPARE(fx.run(), RunOutcome::Completed);
    fx.connection->setObserver(nullptr);
    QVERIFY2(!observer.armed, "the run took no lock after the moment");
    QCOMPARE(fx.host.log, log);
    QVERIFY(fx.host.reports.isEmpty());
    // One Adress and one Fahrzeuge row of the run's own, besides the other writer's.
    QCOMPARE(fx.db.count(QStringLiteral("Adress")), armedBy == header ? 2 : 1);
    QCOMPARE(fx.db.count(QStringLiteral("Fahrzeuge")), 1);
    QCOMPARE(fx.db.count(QStringLiteral("Kilometerstand")), armedBy == header ? 1 : 0);
}

// The first line that writes runs a second time, under the lock: what it logged and beeped
// the first time (a date that is none) is shown once.
void TestSharedDatabase::lineRunAgainIsShownOnce()
{
    RunFixture fx(&vehicles_);
    fx.setAddresses({AddressFields{QStringLiteral("10")}.line()});
    VehicleFields vehicle{QStringLiteral("10")};
    vehicle.firstRegistration = QStringLiteral("AB032001");
    fx.setVehicles({vehicle.line()});

    QCOMPARE(fx.run(), RunOutcome::Completed);
    QCOMPARE(fx.host.user.beeps, 1);
    QCOMPARE(fx.host.log.count(QStringLiteral("Konvertiert wird Adresse mit ID 10")), 1);
    QCOMPARE(
        fx.host.log.count(QStringLiteral("Importiere Fahrzeug /10/HH-AB 123/WVWZZZ1JZ3W000001/")),
        1);
    QCOMPARE(fx.db.count(QStringLiteral("Fahrzeuge")), 1);
}

// Alone on the database, the run leaves the write lock free for others once it has held it for
// as long as a batch may last, however many batches of fewer lines came in that time.
void TestSharedDatabase::lockLeftFreeOnceHeldForABatchsTime_data()
{
    QTest::addColumn<qint64>("batchTakes");
    QTest::addColumn<QList<int>>("pausedBefore");
    QTest::newRow("batches of a moment") << qint64(0) << QList<int>{};
    QTest::newRow("batches of a second") << qint64(1000) << QList<int>{3, 5};
    QTest::newRow("batches of two seconds") << qint64(2000) << QList<int>{2, 3, 4, 5};
}

void TestSharedDatabase::lockLeftFreeOnceHeldForABatchsTime()
{
    QFETCH(qint64, batchTakes);
    QFETCH(QList<int>, pausedBefore);
    RunFixture fx(&vehicles_);
    HeldTime time(*fx.connection);
    time.batchTakes = batchTakes;
    fx.waitClock = &time;
    fx.conversion = ConversionRun::Conversion::LineByLine;
    fx.linesPerCommit = 1;
    fx.setAddresses(
        {AddressFields{QStringLiteral("10")}.line(), AddressFields{QStringLiteral("11")}.line(),
         AddressFields{QStringLiteral("12")}.line(), AddressFields{QStringLiteral("13")}.line(),
         AddressFields{QStringLiteral("14")}.line()});
    fx.connection->setObserver(&time);

    QCOMPARE(fx.run(), RunOutcome::Completed);
    fx.connection->setObserver(nullptr);
    QCOMPARE(time.locksTaken, 5);
    QCOMPARE(time.pausedBefore, pausedBefore);
    for (int lock = 1; lock <= 5; ++lock)
        QVERIFY(fx.host.log.contains(
            QStringLiteral("Konvertiert wird Adresse mit ID %1").arg(lock + 9)));
}

// Another writer commits while the lock is free between two batches: after the next batch the
// run leaves it the lock, and, once it writes no more, holds on to it again.
void TestSharedDatabase::lockLeftFreeAfterEveryBatchWhileOthersWrite()
{
    RunFixture fx(&vehicles_);
    HeldTime time(*fx.connection);
    fx.waitClock = &time;
    fx.conversion = ConversionRun::Conversion::LineByLine;
    fx.linesPerCommit = 1;
    fx.setAddresses(
        {AddressFields{QStringLiteral("10")}.line(), AddressFields{QStringLiteral("11")}.line(),
         AddressFields{QStringLiteral("12")}.line(), AddressFields{QStringLiteral("13")}.line()});
    time.atLock = [&](int lock) {
        if (lock == 2)
            fx.db.exec(QStringLiteral("INSERT INTO Company (CompCompId, CompDescription1) "
                                      "VALUES (4, 'Filiale')"));
    };
    fx.connection->setObserver(&time);

    QCOMPARE(fx.run(), RunOutcome::Completed);
    fx.connection->setObserver(nullptr);
    // The line that took the lock after the other writer's commit decided again under it.
    QCOMPARE(time.locksTaken, 4);
    QCOMPARE(time.pausedBefore, QList<int>{3});
    QCOMPARE(time.now, qint64(LineTransactions::millisecondsBetweenBatches));
    QCOMPARE(fx.db.count(QStringLiteral("Adress")), 4);
    QCOMPARE(fx.db.count(QStringLiteral("Company")), 2);
}

// While another conversion holds the database, the run says so and waits; the front end
// still handles its events. Nothing is written, nor the reject file begun, before its turn.
void TestSharedDatabase::secondRunWaitsItsTurn()
{
    RunFixture fx(&vehicles_);
    fx.setAddresses({AddressFields{QStringLiteral("10")}.line()});
    std::unique_ptr<ConversionLock> firstRun = ConversionLock::forConnection(*fx.connection);
    QVERIFY(firstRun->tryLock());
    int waited = 0;
    fx.host.user.onEvents = [&] {
        if (!firstRun)
            return;
        QCOMPARE(fx.host.log, QStringList{waitText});
        QCOMPARE(fx.db.count(QStringLiteral("Adress")), 0);
        QVERIFY(fx.host.running);
        if (++waited == 3)
            firstRun.reset();
    };

    QCOMPARE(fx.run(), RunOutcome::Completed);
    QCOMPARE(waited, 3);
    QCOMPARE(fx.host.log,
             (QStringList{waitText, header, QStringLiteral("Konvertiert wird Adresse mit ID 10"),
                          vehicleHeader, noVehicles}));

    // The lock is free again once the run has ended.
    QVERIFY(ConversionLock::forConnection(*fx.connection)->tryLock());
}

// A run that was killed (or whose machine went off) leaves its lock file. The next run sees
// that the process it names has ended, takes the lock over and converts, on Windows as
// elsewhere, without waiting for anyone.
void TestSharedDatabase::lockOfAnEndedRunIsTakenOver()
{
    RunFixture fx(&vehicles_);
    fx.setAddresses({AddressFields{QStringLiteral("10")}.line()});
    const QString lockFile = fx.db.path() + QStringLiteral(".morvtoorb-lock");
    // The lock file as a run writes it, then as it stays after that run's process ended: a
    // process of this program that has ended lends its id.
    QByteArray held;
    {
        const std::unique_ptr<ConversionLock> run = ConversionLock::forConnection(*fx.connection);
        QVERIFY(run->tryLock());
        QFile file(lockFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        held = file.readAll();
    }
    QVERIFY(!QFile::exists(lockFile));
    QProcess ended;
    qint64 endedId = 0;
    connect(&ended, &QProcess::started, [&] { endedId = ended.processId(); });
    ended.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-functions")});
    QVERIFY(ended.waitForFinished(60000));
    QVERIFY(endedId > 0);
    const qsizetype firstLineEnd = held.indexOf('\n');
    QVERIFY(firstLineEnd > 0);
    QFile left(lockFile);
    QVERIFY(left.open(QIODevice::WriteOnly));
    left.write(QByteArray::number(endedId) + held.mid(firstLineEnd));
    left.close();
    fx.host.user.onEvents = [&] { QVERIFY2(fx.host.log.value(0) != waitText, "the run waited"); };

    QCOMPARE(fx.run(), RunOutcome::Completed);
    QCOMPARE(fx.host.log.first(), header);
    QCOMPARE(fx.db.count(QStringLiteral("Adress")), 1);
    QVERIFY(ConversionLock::forConnection(*fx.connection)->tryLock());
}

// A lock file that cannot be made (its name one character more than the file system takes,
// whoever runs the test) fails the run with the reason: it neither waits for a run that is not
// there nor lets a second one in.
void TestSharedDatabase::lockFileThatCannotBeMadeStopsTheRun()
{
#ifdef Q_OS_WIN
    QSKIP("Windows paths of that length need a form of their own");
#endif
    QTemporaryDir dir;
    const QString database = QDir(dir.path()).filePath(QString(241, u'o') + QStringLiteral(".db"));
    const TestDatabase orb;
    orb.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    QVERIFY(QFile::copy(orb.path(), database));
    const std::unique_ptr<DbConnection> connection = ConnectionFactory().openConnection(
        QStringLiteral("Provider=SQLite;Server=(local);Database=%1;").arg(database));
    const std::unique_ptr<ConversionLock> lock = ConversionLock::forConnection(*connection);
    std::optional<Failure> failure;
    try {
        lock->tryLock();
    } catch (const Failure& f) {
        failure = f;
    }
    QVERIFY(failure);
    QCOMPARE(failure->number(), int(FailureNumber::FileAccess));
    QVERIFY2(failure->description().startsWith(
                 QStringLiteral("Die Sperrdatei %1.morvtoorb-lock kann nicht angelegt werden")
                     .arg(QDir::toNativeSeparators(database))),
             qPrintable(failure->description()));
}

} // namespace morv::test

QTEST_GUILESS_MAIN(morv::test::TestSharedDatabase)
#include "tst_SharedDatabase.moc"
