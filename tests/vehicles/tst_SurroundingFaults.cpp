// Faults of the run's surroundings: export files that go away or shrink under the run, an Orb
// database that lacks a table or a column, takes no writes, or is locked by another writer.
// Each must end in a report or a completed run, keep what was stored before, leave no export
// line half written, and let a later run complete the job.
#include "DbConnection.h"
#include "HeldFile.h"
#include "RunFixture.h"
#include "StatementObserver.h"
#include "VehicleImport.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <future>
#include <thread>

namespace morv::test {

namespace {

const QString vehicleSection = QStringLiteral("*** Fahrzeuge werden konvertiert ***");
const QString importing = QStringLiteral("Konvertiert wird Adresse mit ID ");
const QString moduleName = QStringLiteral("frmMainMorv");
const QString procedureName = QStringLiteral("cmdConvert_Click");

// Three addresses, the second with a second contact person, the third under a key that a
// hand-made Orb address holds (so pass 2 re-keys it), and four vehicles, one without owner.
const QList<int> exportKeys = {10, 20, 30};
const int takenKey = 30;

void writeExport(RunFixture& fx)
{
    QList<QByteArray> addresses;
    for (int key : exportKeys) {
        AddressFields a;
        a.key = QString::number(key);
        if (key == 20)
            a.second = QStringLiteral("Frau Muster");
        addresses.append(a.line());
    }
    fx.setAddresses(addresses);
    fx.setVehicles({VehicleFields{.owner = QStringLiteral("10")}.line(),
                    VehicleFields{.owner = QStringLiteral("20"),
                                  .plate = QStringLiteral("B-XY 9"),
                                  .chassis = QStringLiteral("WDB2")}
                        .line(),
                    VehicleFields{.owner = QStringLiteral("30"),
                                  .plate = QStringLiteral("HH-CD 7"),
                                  .chassis = QStringLiteral("VF3")}
                        .line(),
                    VehicleFields{.owner = QStringLiteral("99")}.line()});
}

void prepare(RunFixture& fx)
{
    fx.addForeignAddress(takenKey);
    writeExport(fx);
}

// What each export line left in the database: per address marker its rows in the five
// address tables, per vehicle marker its rows in the three tables hanging on the vehicle,
// each found through the key it points to; and the rows that point nowhere.
using Contents = QMap<QString, QString>;

// The columns that point at an address or a vehicle, with what they point at.
struct Pointer {
    const char* table;
    const char* column;
    const char* parent;
    const char* key;
};
constexpr Pointer pointers[] = {
    {"Ansprechpartner", "AnspAddrId", "Adress", "AdreAddrId"},
    {"AddrFreiFelder", "AdffAddrId", "Adress", "AdreAddrId"},
    {"AddrToComp", "AdtCAdreAddrId", "Adress", "AdreAddrId"},
    {"Banks", "BankAddrID", "Adress", "AdreAddrId"},
    {"Fahrzeuge_und_Personen", "FAPEADDRID", "Adress", "AdreAddrId"},
    {"Fahrzeuge_und_Personen", "FaPeFahrzeugID", "Fahrzeuge", "FahrFahrzeugID"},
    {"Kilometerstand", "KmstFahrzeugID", "Fahrzeuge", "FahrFahrzeugID"},
    {"Fahr_Freifelder", "FaffFahrzeugID", "Fahrzeuge", "FahrFahrzeugID"},
};

Contents contents(const TestDatabase& db)
{
    QString sql = QStringLiteral(
        "SELECT 'address ' || a.CreateBy,"
        " (SELECT COUNT(*) FROM Ansprechpartner WHERE AnspAddrId = a.AdreAddrId) || ' ' ||"
        " (SELECT COUNT(*) FROM AddrFreiFelder WHERE AdffAddrId = a.AdreAddrId) || ' ' ||"
        " (SELECT COUNT(*) FROM AddrToComp WHERE AdtCAdreAddrId = a.AdreAddrId) || ' ' ||"
        " (SELECT COUNT(*) FROM Banks WHERE BankAddrID = a.AdreAddrId)"
        " FROM Adress a WHERE a.CreateBy LIKE '/%'"
        " UNION ALL SELECT 'vehicle ' || f.CreateBy,"
        " (SELECT COUNT(*) FROM Fahrzeuge_und_Personen WHERE FaPeFahrzeugID = f.FahrFahrzeugID"
        "  AND FAPEADDRID IN (SELECT AdreAddrId FROM Adress WHERE CreateBy LIKE '/%')) || ' ' ||"
        " (SELECT COUNT(*) FROM Kilometerstand WHERE KmstFahrzeugID = f.FahrFahrzeugID) || ' ' ||"
        " (SELECT COUNT(*) FROM Fahr_Freifelder WHERE FaffFahrzeugID = f.FahrFahrzeugID)"
        " FROM Fahrzeuge f WHERE f.CreateBy LIKE '/%'"
        " UNION ALL SELECT 'pointing nowhere', 0");
    for (const Pointer& p : pointers) {
        sql += QStringLiteral(" + (SELECT COUNT(*) FROM %1 WHERE %2 NOT IN (SELECT %4 FROM %3))")
                   .arg(QLatin1String(p.table), QLatin1String(p.column), QLatin1String(p.parent),
                        QLatin1String(p.key));
    }
    Contents result;
    for (const QVariantList& row : db.rows(sql)) {
        const QString group = row.at(0).toString();
        // A marker twice is a line written twice.
        result[group] = result.contains(group) ? QStringLiteral("twice") : row.at(1).toString();
    }
    return result;
}

// The first export line the database holds other than a run without faults left it, or
// one of those that must be held and is not. Empty when all is well.
QString brokenLines(const Contents& held, const Contents& complete, const QStringList& mustHold)
{
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        if (complete.value(it.key()) != it.value()) {
            return QStringLiteral("%1: %2 instead of %3")
                .arg(it.key(), it.value(), complete.value(it.key(), QStringLiteral("nothing")));
        }
    }
    for (const QString& group : mustHold) {
        if (!held.contains(group))
            return group + QStringLiteral(" lost");
    }
    return QString();
}

QStringList allAddresses()
{
    QStringList groups;
    for (int key : exportKeys)
        groups.append(QStringLiteral("address /%1/").arg(key));
    return groups;
}

// The host of the test fixture, which can change the surroundings right after its input
// check has said yes.
class FaultHost : public TestHost {
public:
    bool checkInput() override
    {
        const bool valid = TestHost::checkInput();
        if (afterCheck)
            afterCheck();
        return valid;
    }
    std::function<void()> afterCheck;
};

RunOutcome runWith(RunFixture& fx, TestHost& host)
{
    host.folder = fx.host.folder;
    host.addresses = fx.host.addresses;
    host.vehicles = fx.host.vehicles;
    ConversionRun conversion(*fx.connection, fx.ids, fx.clock, host, *fx.vehicles);
    return conversion.run();
}

QString reportsText(const TestHost& host)
{
    QStringList texts;
    for (const TestHost::Report& r : host.reports)
        texts.append(
            QStringLiteral("%1 %2 %3: %4").arg(r.number).arg(r.module, r.procedure, r.description));
    return texts.join(u'\n');
}

// Another writer: a connection of its own that takes the write lock when told to.
class OtherWriter {
public:
    explicit OtherWriter(const QString& path, const QString& name) : name_(name)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        if (!db.open())
            qFatal("other writer cannot open the database");
    }
    ~OtherWriter()
    {
        release();
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    bool lock()
    {
        QSqlQuery q(QSqlDatabase::database(name_));
        locked_ = q.exec(QStringLiteral("BEGIN IMMEDIATE"));
        return locked_;
    }
    void release()
    {
        if (!locked_)
            return;
        QSqlQuery q(QSqlDatabase::database(name_));
        q.exec(QStringLiteral("ROLLBACK"));
        locked_ = false;
    }

private:
    QString name_;
    bool locked_ = false;
};

// Calls a function at the first transaction the run begins once armed, before the run's
// own statement goes out.
class AtNextTransaction : public StatementObserver {
public:
    void beforeStatement(const QString& sql) override
    {
        if (armed && sql.startsWith(QStringLiteral("BEGIN"))) {
            armed = false;
            action();
        }
    }
    bool armed = false;
    std::function<void()> action;
};

} // namespace

enum class ExportFile { Addresses, Vehicles, Deferral };
enum class Change { Remove, CutInSecondLine };

} // namespace morv::test

Q_DECLARE_METATYPE(morv::test::ExportFile)
Q_DECLARE_METATYPE(morv::test::Change)

namespace morv::test {

class TestSurroundingFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void exportFileChanges_data();
    void exportFileChanges();
    void deferralFileHeldByAnotherProgram();
    void schemaPartMissing_data();
    void schemaPartMissing();
    void readOnlyDatabase();
    void lockedByAnotherWriter_data();
    void lockedByAnotherWriter();

private:
    Contents complete_;
};

void TestSurroundingFaults::initTestCase()
{
    VehicleImport vehicles;
    RunFixture fx(&vehicles);
    prepare(fx);
    QCOMPARE(fx.run(), RunOutcome::Completed);
    complete_ = contents(fx.db);
    QCOMPARE(complete_.size(), 3 + 3 + 1);
    QCOMPARE(complete_.value(QStringLiteral("address /20/")), QStringLiteral("2 2 1 1"));
    QCOMPARE(complete_.value(QStringLiteral("pointing nowhere")), QStringLiteral("0"));
}

void TestSurroundingFaults::exportFileChanges_data()
{
    QTest::addColumn<ExportFile>("file");
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("when");
    QTest::addColumn<QString>("reported");
    QTest::addColumn<QStringList>("mustHold");

    // An empty "when" means right after the input check.
    QTest::newRow("DebiAddr removed after the check")
        << ExportFile::Addresses << Change::Remove << QString()
        << QStringLiteral("kann nicht zum Lesen geöffnet werden") << QStringList();
    QTest::newRow("DebiAddr cut after the check")
        << ExportFile::Addresses << Change::CutInSecondLine << QString()
        << QStringLiteral("Zeile 2: nur 4 von 15 Feldern")
        << QStringList{QStringLiteral("address /10/")};
    QTest::newRow("DebiFzg removed after the check")
        << ExportFile::Vehicles << Change::Remove << QString()
        << QStringLiteral("kann nicht zum Lesen geöffnet werden") << allAddresses();
    QTest::newRow("DebiFzg removed during pass 1")
        << ExportFile::Vehicles << Change::Remove << importing + QStringLiteral("10")
        << QStringLiteral("DebiFzg") << allAddresses();
    QTest::newRow("addrtemp removed during pass 1")
        << ExportFile::Deferral << Change::Remove << importing + QStringLiteral("20")
        << QStringLiteral("addrtemp")
        << QStringList{QStringLiteral("address /10/"), QStringLiteral("address /20/")};
}

void TestSurroundingFaults::exportFileChanges()
{
    QFETCH(ExportFile, file);
    QFETCH(Change, change);
    QFETCH(QString, when);
    QFETCH(QString, reported);
    QFETCH(QStringList, mustHold);

    VehicleImport vehicles;
    RunFixture fx(&vehicles);
    prepare(fx);
    const QString path = file == ExportFile::Addresses ? fx.host.addresses
                         : file == ExportFile::Vehicles
                             ? fx.host.vehicles
                             : fx.db.folder() + QStringLiteral("/addrtemp");
    const QByteArray original = readFile(path);
#ifdef Q_OS_WIN
    // Windows removes no file that a program holds open: the run keeps its addrtemp.
    const bool heldOpen = file == ExportFile::Deferral && change == Change::Remove;
#else
    const bool heldOpen = false;
#endif
    const auto applyChange = [&] {
        if (change == Change::Remove) {
            QCOMPARE(QFile::remove(path), !heldOpen);
        } else {
            const qsizetype secondLine = original.indexOf("\r\n") + 2;
            writeFile(path, original.left(secondLine + 20));
        }
    };
    FaultHost host;
    if (when.isEmpty()) {
        host.afterCheck = applyChange;
    } else {
        host.onLog = [&](const QString& text) {
            if (text == when)
                applyChange();
        };
    }

    if (heldOpen) {
        QCOMPARE(runWith(fx, host), RunOutcome::Completed);
        QVERIFY2(host.reports.isEmpty(), qPrintable(reportsText(host)));
        return;
    }
    QCOMPARE(runWith(fx, host), RunOutcome::Failed);
    QCOMPARE(host.reports.size(), 1);
    QCOMPARE(host.reports.first().module, moduleName);
    QCOMPARE(host.reports.first().procedure, procedureName);
    QVERIFY2(host.reports.first().description.contains(reported), qPrintable(reportsText(host)));
    QVERIFY(host.user.messages.isEmpty());
    QVERIFY(!host.running);
    const QString broken = brokenLines(contents(fx.db), complete_, mustHold);
    QVERIFY2(broken.isEmpty(), qPrintable(broken));

    if (file != ExportFile::Deferral)
        writeFile(path, original);
    QCOMPARE(fx.run(), RunOutcome::Completed);
    QCOMPARE(contents(fx.db), complete_);
}

// Another program holds addrtemp open (an editor someone looked into it with): on Windows the
// run cannot empty it, and the report says why and what to do. Nothing is stored.
void TestSurroundingFaults::deferralFileHeldByAnotherProgram()
{
#ifndef Q_OS_WIN
    QSKIP("Only Windows keeps a program out of a file that another holds open");
#endif
    VehicleImport vehicles;
    RunFixture fx(&vehicles);
    prepare(fx);
    const QString path = QDir(fx.db.folder()).filePath(QStringLiteral("addrtemp"));
    const HeldFile held(path);
    QVERIFY(held.isHeld());
    FaultHost host;

    QCOMPARE(runWith(fx, host), RunOutcome::Failed);
    QCOMPARE(host.reports.size(), 1);
    QCOMPARE(host.reports.first().description,
             QStringLiteral("Die Datei %1 konnte nicht angelegt werden: die Datei ist in einem "
                            "anderen Programm geöffnet; dort schließen und noch einmal starten")
                 .arg(QDir::toNativeSeparators(path)));
    QCOMPARE(fx.db.count(QStringLiteral("Adress")), 1); // the hand-made one
}

void TestSurroundingFaults::schemaPartMissing_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QStringList>("mustHold");

    // Each table the run reads or writes, gone; then one column of each that the run uses.
    const QStringList addressSide = {
        QStringLiteral("Staff"),           QStringLiteral("Adress"),
        QStringLiteral("Ansprechpartner"), QStringLiteral("AddrFreiFelder"),
        QStringLiteral("AddrToComp"),      QStringLiteral("Banks")};
    const QStringList vehicleSide = {
        QStringLiteral("Fahrzeuge"), QStringLiteral("Fahrzeuge_und_Personen"),
        QStringLiteral("Kilometerstand"), QStringLiteral("Fahr_Freifelder")};
    for (const QString& table : addressSide)
        QTest::addRow("table %s", qPrintable(table)) << table << QString() << QStringList();
    for (const QString& table : vehicleSide)
        QTest::addRow("table %s", qPrintable(table)) << table << QString() << allAddresses();

    const QList<std::pair<QString, QString>> addressColumns = {
        {QStringLiteral("Staff"), QStringLiteral("StafActive")},
        {QStringLiteral("Adress"), QStringLiteral("AdreOrt")},
        {QStringLiteral("Adress"), QStringLiteral("CreateBy")},
        {QStringLiteral("Ansprechpartner"), QStringLiteral("AnspBriefanrede")},
        {QStringLiteral("AddrFreiFelder"), QStringLiteral("AdffContactId")},
        {QStringLiteral("AddrToComp"), QStringLiteral("AdtCDefPaymCond")},
        {QStringLiteral("Banks"), QStringLiteral("BankBLZ")}};
    const QList<std::pair<QString, QString>> vehicleColumns = {
        {QStringLiteral("Fahrzeuge"), QStringLiteral("FahrTyp")},
        {QStringLiteral("Fahrzeuge"), QStringLiteral("CreateBy")},
        {QStringLiteral("Fahrzeuge_und_Personen"), QStringLiteral("FaPeCleanKennz")},
        {QStringLiteral("Kilometerstand"), QStringLiteral("KmstStand")},
        {QStringLiteral("Fahr_Freifelder"), QStringLiteral("RecordID")}};
    for (const auto& [table, column] : addressColumns)
        QTest::addRow("column %s.%s", qPrintable(table), qPrintable(column))
            << table << column << QStringList();
    for (const auto& [table, column] : vehicleColumns)
        QTest::addRow("column %s.%s", qPrintable(table), qPrintable(column))
            << table << column << allAddresses();
}

void TestSurroundingFaults::schemaPartMissing()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QStringList, mustHold);

    VehicleImport vehicles;
    RunFixture fx(&vehicles);
    prepare(fx);
    // Renamed rather than dropped, so that the repair afterwards is exact.
    const QString gone = table + QStringLiteral("Weg");
    const QString away =
        column.isEmpty()
            ? QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(table, gone)
            : QStringLiteral("ALTER TABLE %1 RENAME COLUMN %2 TO %2Weg").arg(table, column);
    const QString back =
        column.isEmpty()
            ? QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(gone, table)
            : QStringLiteral("ALTER TABLE %1 RENAME COLUMN %2Weg TO %2").arg(table, column);
    fx.db.exec(away);

    QCOMPARE(fx.run(), RunOutcome::Failed);
    QCOMPARE(fx.host.reports.size(), 1);
    QCOMPARE(fx.host.reports.first().module, moduleName);
    QCOMPARE(fx.host.reports.first().procedure, procedureName);
    QVERIFY(fx.host.user.messages.isEmpty());
    QVERIFY(!fx.host.running);
    fx.db.exec(back);
    const QString broken = brokenLines(contents(fx.db), complete_, mustHold);
    QVERIFY2(broken.isEmpty(), qPrintable(broken + u'\n' + reportsText(fx.host)));

    // A new start of the program: the old connection knew the table without the column.
    fx.connection = fx.db.open();
    QCOMPARE(fx.run(), RunOutcome::Completed);
    QCOMPARE(contents(fx.db), complete_);
}

void TestSurroundingFaults::readOnlyDatabase()
{
    VehicleImport vehicles;
    RunFixture fx(&vehicles);
    prepare(fx);
    const Contents before = contents(fx.db);
    {
        // The connection the factory would make, but opened for reading only.
        const QString name = QStringLiteral("read-only");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(fx.db.path());
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            QVERIFY(db.open());
        }
        DbConnection readOnly(name, SqlDialect::Sqlite, {}, QStringLiteral("read-only"));
        readOnly.setStrictResults(true);
        TestHost host;
        host.folder = fx.host.folder;
        host.addresses = fx.host.addresses;
        host.vehicles = fx.host.vehicles;
        ConversionRun conversion(readOnly, fx.ids, fx.clock, host, vehicles);

        QCOMPARE(conversion.run(), RunOutcome::Failed);
        QCOMPARE(host.reports.size(), 1);
        QCOMPARE(host.reports.first().procedure, procedureName);
        QVERIFY2(host.reports.first().description.contains(QStringLiteral("readonly")),
                 qPrintable(reportsText(host)));
        QCOMPARE(host.countA, QStringLiteral("0"));
    }
    QCOMPARE(contents(fx.db), before);

    QCOMPARE(fx.run(), RunOutcome::Completed);
    QCOMPARE(contents(fx.db), complete_);
}

void TestSurroundingFaults::lockedByAnotherWriter_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<int>("holdMs");
    QTest::addColumn<QStringList>("mustHold");

    // The lock is taken between two of the run's transactions, as another writer would
    // get it. Under the busy timeout the run waits; beyond it, it ends.
    QTest::newRow("for a second, at pass 2")
        << importing + QStringLiteral("20") << 1000 << QStringList();
    QTest::newRow("beyond the busy timeout, at the vehicle pass")
        << vehicleSection << -1 << allAddresses();
}

void TestSurroundingFaults::lockedByAnotherWriter()
{
    QFETCH(QString, when);
    QFETCH(int, holdMs);
    QFETCH(QStringList, mustHold);

    VehicleImport vehicles;
    RunFixture fx(&vehicles);
    prepare(fx);
    OtherWriter other(fx.db.path(), QStringLiteral("other-writer"));
    std::thread briefHolder;
    AtNextTransaction observer;
    if (holdMs < 0) {
        observer.action = [&] { QVERIFY(other.lock()); };
    } else {
        // Held on a thread of its own, which lets go while the run waits.
        observer.action = [&] {
            std::promise<bool> locked;
            std::future<bool> isLocked = locked.get_future();
            briefHolder = std::thread([&, holdMs] {
                OtherWriter brief(fx.db.path(), QStringLiteral("brief-writer"));
                locked.set_value(brief.lock());
                QThread::msleep(holdMs);
            });
            QVERIFY(isLocked.get());
        };
    }
    fx.connection->setObserver(&observer);
    fx.host.onLog = [&](const QString& text) {
        if (text == when)
            observer.armed = true;
    };

    const RunOutcome outcome = fx.run();
    if (briefHolder.joinable())
        briefHolder.join();
    other.release();
    fx.connection->setObserver(nullptr);
    fx.host.onLog = nullptr;
    QVERIFY2(!observer.armed, "the run began no transaction after the moment");

    if (holdMs >= 0) {
        QCOMPARE(outcome, RunOutcome::Completed);
        QVERIFY2(fx.host.reports.isEmpty(), qPrintable(reportsText(fx.host)));
        QCOMPARE(contents(fx.db), complete_);
        return;
    }
    QCOMPARE(outcome, RunOutcome::Failed);
    QCOMPARE(fx.host.reports.size(), 1);
    QCOMPARE(fx.host.reports.first().procedure, procedureName);
    QVERIFY2(fx.host.reports.first().description.contains(QStringLiteral("locked")),
             qPrintable(reportsText(fx.host)));
    const QString broken = brokenLines(contents(fx.db), complete_, mustHold);
    QVERIFY2(broken.isEmpty(), qPrintable(broken));

    QCOMPARE(fx.run(), RunOutcome::Completed);
    QCOMPARE(contents(fx.db), complete_);
}

} // namespace morv::test

QTEST_GUILESS_MAIN(morv::test::TestSurroundingFaults)
#include "tst_SurroundingFaults.moc"
