// The power going at any moment of a conversion, the way SQLite tests itself: the run goes
// through a VFS that records every write and sync of the database, while Orb holds the file
// open and checkpoints it now and then. For every sync, the files are rebuilt as a power loss
// just before it would leave them, unsynced writes lost or torn. Each such database must pass
// its integrity check, hold every export line whole or not at all, hold every line that
// MIGRATION.csv claimed at that moment, and a later run must complete it to the rows of a
// run that was never interrupted.
#include "ConnectionFactory.h"
#include "CsvReader.h"
#include "DbConnection.h"
#include "GeneratedExport.h"
#include "MigrationReport.h"
#include "PowerLossVfs.h"
#include "RunFixture.h"
#include "RunSnapshot.h"
#include "VehicleImport.h"

#include <QFileInfo>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>

Q_DECLARE_METATYPE(morv::test::PowerLossVfs::Unsynced)

namespace morv::test {

namespace {

// An export line's rows by the line that wrote them: its address or vehicle marker, "orb" for
// the rows entered by hand. Each row is its table and values, with the keys of converted rows
// given as the marker of the row they point to (a re-keyed address and a new vehicle get
// whatever key is free) and of the stamps only whether they are set. Sorted within a line.
using LineRows = QMap<QString, QStringList>;

const QStringList stampColumns = {QStringLiteral("createdate"), QStringLiteral("changedate"),
                                  QStringLiteral("recordid"), QStringLiteral("fapevon"),
                                  QStringLiteral("kmstdatum")};
const QStringList addressKeyColumns = {
    QStringLiteral("adreaddrid"),     QStringLiteral("anspaddrid"), QStringLiteral("adffaddrid"),
    QStringLiteral("adtcadreaddrid"), QStringLiteral("bankaddrid"), QStringLiteral("fapeaddrid")};
const QStringList vehicleKeyColumns = {
    QStringLiteral("fahrfahrzeugid"), QStringLiteral("fapefahrzeugid"),
    QStringLiteral("kmstfahrzeugid"), QStringLiteral("fafffahrzeugid")};
// The column naming the line a row of a run's table belongs to.
const QHash<QString, QString> lineColumn = {
    {QStringLiteral("adress"), QStringLiteral("adreaddrid")},
    {QStringLiteral("ansprechpartner"), QStringLiteral("anspaddrid")},
    {QStringLiteral("addrfreifelder"), QStringLiteral("adffaddrid")},
    {QStringLiteral("addrtocomp"), QStringLiteral("adtcadreaddrid")},
    {QStringLiteral("banks"), QStringLiteral("bankaddrid")},
    {QStringLiteral("fahrzeuge"), QStringLiteral("fahrfahrzeugid")},
    {QStringLiteral("fahrzeuge_und_personen"), QStringLiteral("fapefahrzeugid")},
    {QStringLiteral("kilometerstand"), QStringLiteral("kmstfahrzeugid")},
    {QStringLiteral("fahr_freifelder"), QStringLiteral("fafffahrzeugid")}};

// A connection of the test's own to a database file, gone with it.
class FileConnection {
public:
    explicit FileConnection(const QString& path)
        : name_(QStringLiteral("powerloss-%1").arg(++counter()))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        if (!db.open())
            qFatal("cannot open %s", qPrintable(path));
    }
    ~FileConnection()
    {
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    FileConnection(const FileConnection&) = delete;
    FileConnection& operator=(const FileConnection&) = delete;

    QList<QVariantList> rows(const QString& sql, const QVariantList& parameters = {}) const
    {
        QSqlQuery q(QSqlDatabase::database(name_));
        q.setForwardOnly(true);
        QList<QVariantList> result;
        if (!q.prepare(sql)) {
            result.append({QStringLiteral("refused: ") + q.lastError().text()});
            return result;
        }
        for (const QVariant& p : parameters)
            q.addBindValue(p);
        if (!q.exec()) {
            result.append({QStringLiteral("refused: ") + q.lastError().text()});
            return result;
        }
        const int columns = q.record().count();
        while (q.next()) {
            QVariantList row;
            row.reserve(columns);
            for (int i = 0; i < columns; ++i)
                row.append(q.value(i));
            result.append(row);
        }
        return result;
    }

private:
    static std::atomic<int>& counter()
    {
        static std::atomic<int> n{0};
        return n;
    }
    QString name_;
};

LineRows lineRowsOf(const QString& path)
{
    const FileConnection db(path);
    // The markers of the converted addresses and vehicles, by key.
    QHash<QString, QHash<QString, QString>> markers;
    for (const auto& [kind, sql] :
         {std::pair{QStringLiteral("address"),
                    QStringLiteral("SELECT AdreAddrId, CreateBy FROM Adress")},
          std::pair{QStringLiteral("vehicle"),
                    QStringLiteral("SELECT FahrFahrzeugID, CreateBy FROM Fahrzeuge")}}) {
        for (const QVariantList& row : db.rows(sql))
            markers[kind].insert(row.value(0).toString(), row.value(1).isNull()
                                                              ? QStringLiteral("?")
                                                              : row.value(1).toString());
    }
    QStringList tables = {QStringLiteral("Company"), QStringLiteral("Staff")};
    for (const char* table : runTables)
        tables << QLatin1String(table);
    LineRows lines;
    for (const QString& table : tables) {
        QStringList columns;
        for (const QVariantList& column :
             db.rows(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
            columns << column.value(1).toString().toLower();
        const qsizetype marker = columns.indexOf(QStringLiteral("createby"));
        for (const QVariantList& row : db.rows(QStringLiteral("SELECT * FROM %1").arg(table))) {
            const bool converted = row.value(marker).toString().startsWith(u'/');
            QString line = QStringLiteral("orb");
            QStringList texts{table};
            for (qsizetype c = 0; c < columns.size(); ++c) {
                const QString& column = columns.at(c);
                const QVariant& value = row.at(c);
                QString text = value.isNull() ? QStringLiteral("NULL") : value.toString();
                if (stampColumns.contains(column))
                    text = value.isNull() ? QStringLiteral("unset") : QStringLiteral("set");
                else if (converted && addressKeyColumns.contains(column))
                    text = markers[QStringLiteral("address")].value(text, QStringLiteral("lost"));
                else if (converted && vehicleKeyColumns.contains(column))
                    text = markers[QStringLiteral("vehicle")].value(text, QStringLiteral("lost"));
                if (converted && lineColumn.value(table.toLower()) == column)
                    line = text;
                texts << text;
            }
            lines[line] << texts.join(u'|');
        }
    }
    for (QStringList& rows : lines)
        rows.sort();
    return lines;
}

// Every line held exactly as the uninterrupted run wrote it, nothing else; empty when so.
QString brokenLines(const LineRows& held, const LineRows& whole)
{
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        if (!whole.contains(it.key()))
            return QStringLiteral("rows of no line of the export: %1").arg(it.value().join(u' '));
        if (it.value() != whole.value(it.key()))
            return QStringLiteral("line %1 holds %2 instead of %3")
                .arg(it.key(), it.value().join(u' '), whole.value(it.key()).join(u' '));
    }
    if (!held.contains(QStringLiteral("orb")))
        return QStringLiteral("the rows entered by hand are gone");
    return QString();
}

// Every line the report claims as written stands in the database; empty when so.
QString claimedButMissing(const QByteArray& report, const QString& path)
{
    bool ok = false;
    const QList<QStringList> records = readCsv(QString::fromLatin1(report), &ok);
    if (!ok || records.isEmpty())
        return QStringLiteral("the report cannot be read");
    const FileConnection db(path);
    for (const QStringList& record : records.mid(1)) {
        const QString outcome = record.value(3);
        if (outcome != QLatin1String("importiert") && outcome != QLatin1String("neue ID"))
            continue;
        const bool address = QFileInfo(record.value(0)).fileName() == QLatin1String("DebiAddr");
        const QString sql = address ? QStringLiteral("SELECT COUNT(*) FROM Adress WHERE "
                                                     "AdreAddrId = ? AND CreateBy LIKE '/%'")
                                    : QStringLiteral("SELECT COUNT(*) FROM Fahrzeuge WHERE "
                                                     "FahrFahrzeugID = ? AND CreateBy LIKE '/%'");
        if (db.rows(sql, {record.value(4).toInt()}).value(0).value(0).toInt() != 1)
            return QStringLiteral("the report claims line %1 of %2 (%3 %4), the database lacks it")
                .arg(record.value(1), record.value(0), outcome, record.value(4));
    }
    return QString();
}

} // namespace

class tst_PowerLoss : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyMomentKeepsWhatTheReportClaims_data();
    void everyMomentKeepsWhatTheReportClaims();

private:
    void prepare(RunFixture& fx) const;
    RunOutcome convertAgain(const QString& path, const RunFixture& exports) const;

    std::unique_ptr<GeneratedExport> export_;
    VehicleImport importer_;
    LineRows uninterrupted_;
};

void tst_PowerLoss::prepare(RunFixture& fx) const
{
    export_->addHandmadeRows(fx.db);
    fx.setAddresses(export_->addressLines);
    fx.setVehicles(export_->vehicleLines);
    fx.linesPerSet = 20;
    fx.gapBetweenBatches = 0;
}

RunOutcome tst_PowerLoss::convertAgain(const QString& path, const RunFixture& exports) const
{
    ConnectionFactory factory;
    const std::unique_ptr<DbConnection> connection = factory.openConnection(
        QStringLiteral("Provider=SQLite;Server=(local);Database=%1;").arg(path));
    connection->setStrictResults(true);
    IdGenerator ids;
    FixedClock clock;
    TestHost host;
    host.folder = QFileInfo(path).path();
    host.addresses = exports.host.addresses;
    host.vehicles = exports.host.vehicles;
    VehicleImport vehicles;
    ConversionRun run(*connection, ids, clock, host, vehicles);
    run.setGapBetweenBatches(0);
    return run.run();
}

void tst_PowerLoss::initTestCase()
{
    // Before any connection opens: every one goes through it.
    PowerLossVfs::install();
    export_ = std::make_unique<GeneratedExport>(200, 200, 5);
    RunFixture reference(&importer_);
    prepare(reference);
    QCOMPARE(reference.run(), RunOutcome::Completed);
    uninterrupted_ = lineRowsOf(reference.db.path());
}

void tst_PowerLoss::everyMomentKeepsWhatTheReportClaims_data()
{
    QTest::addColumn<bool>("sharedMemory");
    QTest::addColumn<PowerLossVfs::Unsynced>("unsynced");
    const PowerLossVfs::Unsynced lost = PowerLossVfs::Unsynced::Lost;
    const PowerLossVfs::Unsynced torn = PowerLossVfs::Unsynced::Torn;
    QTest::newRow("WAL, unsynced writes lost") << true << lost;
    QTest::newRow("WAL, unsynced writes torn") << true << torn;
    // Where the file cannot go into WAL mode, a batch commits when its journal is deleted.
    QTest::newRow("rollback journal, unsynced writes lost") << false << lost;
    QTest::newRow("rollback journal, unsynced writes torn") << false << torn;
}

void tst_PowerLoss::everyMomentKeepsWhatTheReportClaims()
{
    QFETCH(bool, sharedMemory);
    QFETCH(PowerLossVfs::Unsynced, unsynced);
    PowerLossVfs& vfs = PowerLossVfs::install();
    vfs.setSharedMemory(sharedMemory);
    RunFixture fx(&importer_);
    vfs.setSharedMemory(true);
    prepare(fx);
    QCOMPARE(fx.db.scalar(QStringLiteral("PRAGMA journal_mode")).toString(),
             sharedMemory ? QStringLiteral("wal") : QStringLiteral("delete"));
    // Batches of about 40 lines. Orb holds the file open all along and syncs as SQLite does
    // by default (the check connection was set to spare the disk while the schema went in);
    // in WAL mode it checkpoints after every second batch, the WAL started again or cut to
    // nothing in turn.
    fx.linesPerCommit = 35;
    fx.db.exec(QStringLiteral("PRAGMA synchronous=FULL"));
    MigrationReport report(fx.db.folder());
    const QString runFolder = QDir(fx.db.folder()).filePath(QStringLiteral("Lauf"));
    QVERIFY(QDir().mkpath(runFolder));
    report.startRun(runFolder, QStringLiteral("Kopie"));
    int batches = 0;
    int checkpoints = 0;
    fx.host.onDecided = [&](const QList<LineResult>& lines) {
        report.add(lines);
        if (++batches % 2 != 0 || !sharedMemory)
            return;
        const QString mode =
            batches % 4 == 0 ? QStringLiteral("TRUNCATE") : QStringLiteral("RESTART");
        if (fx.db.scalar(QStringLiteral("PRAGMA wal_checkpoint(%1)").arg(mode)).toInt() == 0)
            ++checkpoints;
    };
    // MIGRATION.csv as it stood just before each sync, and after the run.
    QHash<int, QByteArray> reports;
    vfs.setBeforeSync([&](int sync) { reports[sync] = readFile(report.path()); });
    vfs.startRecording(fx.db.path());
    const RunOutcome outcome = fx.run();
    // The program ends; Orb keeps the file open, so nothing checkpoints it at the close.
    fx.connection.reset();
    vfs.stopRecording();
    vfs.setBeforeSync({});
    fx.host.onDecided = {};
    const int syncs = vfs.syncs();
    reports[syncs + 1] = readFile(report.path());
    QCOMPARE(outcome, RunOutcome::Completed);
    QCOMPARE(lineRowsOf(fx.db.path()), uninterrupted_);
    QVERIFY2(batches >= 10, qPrintable(QStringLiteral("%1 batches").arg(batches)));
    QVERIFY2(!sharedMemory || checkpoints >= 4,
             qPrintable(QStringLiteral("%1 checkpoints").arg(checkpoints)));

    // States that hold some lines of the export but not all: the moments fall inside the run.
    int partial = 0;
    for (int sync = 1; sync <= syncs + 1; ++sync) {
        const QString moment = sync <= syncs ? QStringLiteral("just before sync %1 of %2 (%3)")
                                                   .arg(sync)
                                                   .arg(syncs)
                                                   .arg(vfs.describeSync(sync))
                                             : QStringLiteral("after the run");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("orb.db"));
        QVERIFY(vfs.rebuild(sync, path, unsynced, quint32(sync)));
        const QString integrity = FileConnection(path)
                                      .rows(QStringLiteral("PRAGMA integrity_check"))
                                      .value(0)
                                      .value(0)
                                      .toString();
        QVERIFY2(integrity == QLatin1String("ok"),
                 qPrintable(moment + QStringLiteral(": ") + integrity));
        const LineRows held = lineRowsOf(path);
        const QString broken = brokenLines(held, uninterrupted_);
        QVERIFY2(broken.isEmpty(), qPrintable(moment + QStringLiteral(": ") + broken));
        const QString missing = claimedButMissing(reports.value(sync), path);
        QVERIFY2(missing.isEmpty(), qPrintable(moment + QStringLiteral(": ") + missing));
        if (held.size() > 1 && held.size() < uninterrupted_.size())
            ++partial;

        QVERIFY2(convertAgain(path, fx) == RunOutcome::Completed,
                 qPrintable(moment + QStringLiteral(": a later run did not complete")));
        QVERIFY2(lineRowsOf(path) == uninterrupted_,
                 qPrintable(moment + QStringLiteral(": a later run leaves other rows")));
    }
    QVERIFY2(partial > syncs / 4, qPrintable(QStringLiteral("%1 partial states").arg(partial)));
}

} // namespace morv::test

using morv::test::tst_PowerLoss;
QTEST_GUILESS_MAIN(tst_PowerLoss)
#include "tst_PowerLoss.moc"
