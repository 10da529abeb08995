// The data-access layer on a PostgreSQL server behind ODBC: the dialect it chooses, the schema
// it meets, what it refuses to send, how a transaction keeps other writers out and itself
// whole, what a failure did to it, and the columns the server must leave to the program. Runs
// only against the test bed (tests/server/pg-bed.sh).
#include "CatchFailure.h"
#include "CompanyRows.h"
#include "ConnectionFactory.h"
#include "ConversionLock.h"
#include "DbConnection.h"
#include "DbRecordset.h"
#include "IdGenerator.h"
#include "NumberedColumns.h"
#include "ServerConversionLock.h"
#include "Statement.h"
#include "TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

using namespace morv;
using morv::test::addCompany;
using morv::test::companyIds;
using morv::test::failureOf;
using morv::test::TestDatabase;

namespace {

// One line per column and index of the embedded schema, in a form both engines can give:
// lower-case names, the SQL Server type, NOT NULL, the default.
QStringList embeddedSchema()
{
    const QString name = QStringLiteral("schema-embedded");
    QStringList lines;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        db.open();
        QFile file(QStringLiteral(MORV_SCHEMA_FILE));
        file.open(QIODevice::ReadOnly);
        for (const QString& statement : QString::fromUtf8(file.readAll()).split(u';')) {
            QString sql;
            for (const QString& line : statement.split(u'\n')) {
                if (!line.trimmed().startsWith(QLatin1String("--")))
                    sql += line + u'\n';
            }
            if (!sql.trimmed().isEmpty())
                QSqlQuery(db).exec(sql);
        }
        QSqlQuery tables(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                        "ORDER BY lower(name)"),
                         db);
        while (tables.next()) {
            const QString table = tables.value(0).toString();
            QSqlQuery columns(QStringLiteral("PRAGMA table_info(%1)").arg(table), db);
            while (columns.next()) {
                QString type = columns.value(2).toString().toLower();
                if (type == QLatin1String("int") || type == QLatin1String("integer"))
                    type = QStringLiteral("integer");
                else if (type == QLatin1String("bit"))
                    type = QStringLiteral("smallint");
                else if (type == QLatin1String("datetime"))
                    type = QStringLiteral("timestamp");
                const bool notNull = columns.value(3).toBool() || columns.value(5).toInt() > 0;
                lines << QStringLiteral("%1.%2 %3%4 default %5")
                             .arg(table.toLower(), columns.value(1).toString().toLower(), type,
                                  notNull ? QStringLiteral(" not null") : QString(),
                                  columns.value(4).toString());
                if (columns.value(5).toInt() > 0)
                    lines << QStringLiteral("%1 primary key %2")
                                 .arg(table.toLower(), columns.value(1).toString().toLower());
            }
            QSqlQuery indexes(QStringLiteral("PRAGMA index_list(%1)").arg(table), db);
            while (indexes.next()) {
                const QString index = indexes.value(1).toString();
                if (index.startsWith(QLatin1String("sqlite_autoindex")))
                    continue;
                QStringList keys;
                QSqlQuery info(QStringLiteral("PRAGMA index_info(%1)").arg(index), db);
                while (info.next())
                    keys << info.value(2).toString().toLower();
                lines << QStringLiteral("%1 index %2%3 (%4)")
                             .arg(table.toLower(), index.toLower(),
                                  indexes.value(2).toBool() ? QStringLiteral(" unique") : QString(),
                                  keys.join(u','));
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    lines.sort();
    return lines;
}

QStringList serverSchema(const TestDatabase& db)
{
    QStringList lines;
    for (const QVariantList& c : db.rows(QStringLiteral(
             "SELECT table_name, column_name, data_type, character_maximum_length, is_nullable, "
             "column_default, datetime_precision FROM information_schema.columns "
             "WHERE table_schema = 'public'"))) {
        QString type = c.at(2).toString();
        if (type == QLatin1String("character varying"))
            type = QStringLiteral("varchar(%1)").arg(c.at(3).toInt());
        else if (type.startsWith(QLatin1String("timestamp")))
            type = c.at(6).toInt() == 3 ? QStringLiteral("timestamp") : type;
        // 'D'::character varying is the default 'D'.
        QString fallback = c.at(5).toString();
        fallback = fallback.left(fallback.indexOf(QLatin1String("::")));
        lines << QStringLiteral("%1.%2 %3%4 default %5")
                     .arg(c.at(0).toString(), c.at(1).toString(), type,
                          c.at(4).toString() == QLatin1String("NO") ? QStringLiteral(" not null")
                                                                    : QString(),
                          fallback);
    }
    for (const QVariantList& k : db.rows(QStringLiteral(
             "SELECT t.relname, a.attname FROM pg_index i JOIN pg_class t ON t.oid = i.indrelid "
             "JOIN pg_attribute a ON a.attrelid = t.oid AND a.attnum = ANY(i.indkey) "
             "JOIN pg_namespace n ON n.oid = t.relnamespace "
             "WHERE i.indisprimary AND n.nspname = 'public'")))
        lines << QStringLiteral("%1 primary key %2").arg(k.at(0).toString(), k.at(1).toString());
    for (const QVariantList& x : db.rows(QStringLiteral(
             "SELECT t.relname, c.relname, i.indisunique, "
             "(SELECT string_agg(a.attname, ',' ORDER BY k.n) FROM unnest(i.indkey) WITH "
             "ORDINALITY AS k(attnum, n) JOIN pg_attribute a ON a.attrelid = t.oid AND "
             "a.attnum = k.attnum) FROM pg_index i JOIN pg_class t ON t.oid = i.indrelid "
             "JOIN pg_class c ON c.oid = i.indexrelid JOIN pg_namespace n ON n.oid = "
             "t.relnamespace WHERE NOT i.indisprimary AND n.nspname = 'public'")))
        lines << QStringLiteral("%1 index %2%3 (%4)")
                     .arg(x.at(0).toString(), x.at(1).toString(),
                          x.at(2).toBool() ? QStringLiteral(" unique") : QString(),
                          x.at(3).toString());
    lines.sort();
    return lines;
}

} // namespace

class tst_ServerAccess : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void schemaIsTheEmbeddedOne();
    void dialectAndLockWaitComeFromTheServer();
    void textWithNulIsRefused_data();
    void textWithNulIsRefused();
    void numbersOfATransactionKeepOtherWritersOut();
    void statisticsFollowTheTablesARunFills();
    void failedStatementLeavesNoBatchHalfStored_data();
    void failedStatementLeavesNoBatchHalfStored();
    void savepointsHoldAtEveryRollbackLevel_data();
    void savepointsHoldAtEveryRollbackLevel();
    void secondConversionWaitsForTheFirst();
    void killedClientsLockEndsWithItsSession();
    void failureSaysWhetherItLostOutOverLocks_data();
    void failureSaysWhetherItLostOutOverLocks();
    void columnsTheServerNumbersRefuseTheDatabase();

private:
    QTemporaryDir odbcConfig_;
};

void tst_ServerAccess::initTestCase()
{
    if (!TestDatabase::onServer())
        QSKIP("runs against the PostgreSQL test bed only (MORV_TEST_SERVER)");
    QVERIFY(odbcConfig_.isValid());
}

void tst_ServerAccess::schemaIsTheEmbeddedOne()
{
    TestDatabase db;
    const QStringList server = serverSchema(db);
    const QStringList embedded = embeddedSchema();
    QVERIFY(!embedded.isEmpty());
    for (const QString& line : embedded)
        QVERIFY2(server.contains(line), qPrintable(QStringLiteral("missing: ") + line));
    for (const QString& line : server)
        QVERIFY2(embedded.contains(line), qPrintable(QStringLiteral("extra: ") + line));
}

void tst_ServerAccess::dialectAndLockWaitComeFromTheServer()
{
    TestDatabase db;
    auto connection = db.open();
    QCOMPARE(connection->dialect(), SqlDialect::PostgreSql);
    const auto row = connection->select(QStringLiteral("SHOW lock_timeout"), {});
    QVERIFY(row->statement->next());
    QCOMPARE(row->statement->value(0).toString(), QStringLiteral("5s"));
    row->statement->finish();
}

void tst_ServerAccess::textWithNulIsRefused_data()
{
    QTest::addColumn<bool>("lookup");
    QTest::newRow("stored") << false;
    QTest::newRow("compared") << true;
}

void tst_ServerAccess::textWithNulIsRefused()
{
    QFETCH(bool, lookup);
    TestDatabase db;
    db.exec(QStringLiteral("INSERT INTO Fahrzeuge (FahrFahrzeugID, CreateBy) VALUES (1, '/1/A')"));
    auto connection = db.open();
    const QString withNul = QStringLiteral("/1/A") + QChar(0) + QStringLiteral("B/");

    const auto failure = failureOf([&] {
        if (lookup) {
            connection
                ->openRecordset(QStringLiteral("SELECT * FROM Fahrzeuge WHERE CreateBy = ?"),
                                {withNul})
                ->isEof();
            return;
        }
        auto rs =
            connection->openRecordset(QStringLiteral("SELECT TOP 1 * FROM Fahrzeuge"), 2, 0, 3);
        rs->addNew();
        rs->fields().item(QStringLiteral("FahrFahrzeugID")).setValue(int32Value(2));
        rs->fields().item(QStringLiteral("CreateBy")).setValue(withNul);
        rs->update();
    });

    // Cut at the NUL, the text would be "/1/A": found, or stored as a marker that is not its own.
    QVERIFY(failure);
    QVERIFY2(failure->description().contains(QLatin1String("NUL")),
             qPrintable(failure->description()));
    QCOMPARE(db.count(QStringLiteral("Fahrzeuge")), 1);
}

// The scheme of the record numbers on a server: the first number of a table in a transaction
// locks the table against other writers until the transaction ends, so the numbers counted on
// in memory stay free; readers are not held up.
void tst_ServerAccess::numbersOfATransactionKeepOtherWritersOut()
{
    TestDatabase db;
    db.exec(QStringLiteral("INSERT INTO Company (CompCompId, RecordID) VALUES (1, 10)"));
    auto connection = db.open();
    auto other = db.open();
    other->execute(QStringLiteral("SET lock_timeout = 200"), {});
    IdGenerator ids;

    connection->beginTransaction();
    QCOMPARE(ids.newId(*connection, QStringLiteral("Company"), QString()), 11);
    QVERIFY(!other->openRecordset(QStringLiteral("SELECT * FROM Company"), 2, 0, 3)->isEof());
    const auto blocked = failureOf([&] { addCompany(*other, 2); });
    QVERIFY(blocked);
    QVERIFY2(blocked->description().contains(QLatin1String("lock timeout")) &&
                 blocked->description().contains(db.path()),
             qPrintable(blocked->description()));
    QCOMPARE(ids.newId(*connection, QStringLiteral("Company"), QString()), 12);
    connection->commitTransaction();

    const auto afterwards = failureOf([&] { addCompany(*other, 2); });
    QVERIFY2(!afterwards, afterwards ? qPrintable(afterwards->description()) : "");

    // The next transaction locks the table from its start, before its first lookup.
    connection->beginTransaction();
    QVERIFY(failureOf([&] { addCompany(*other, 3); }));
    QCOMPARE(ids.newId(*connection, QStringLiteral("Company"), QString()), 11);
    connection->commitTransaction();
    QCOMPARE(companyIds(db), QList<int>({1, 2}));
}

// The planner's picture of a table is taken anew as a run fills it: after the 1st, 4th, 16th
// ... transaction that wrote the table, not after every one, and of the columns its indexes
// hold, which lookups are planned on, alone.
void tst_ServerAccess::statisticsFollowTheTablesARunFills()
{
    TestDatabase db;
    auto connection = db.open();
    QList<int> rowsKnown;
    int id = 0;
    for (int transaction = 1; transaction <= 16; ++transaction) {
        connection->beginTransaction();
        QVERIFY(connection->lockForWriting(QStringLiteral("Company")));
        addCompany(*connection, ++id);
        addCompany(*connection, ++id);
        connection->commitTransaction();
        connection->tidyUpAfterCommit();
        rowsKnown << db.scalar(QStringLiteral("SELECT reltuples FROM pg_class "
                                              "WHERE relname = 'company'"))
                         .toInt();
    }
    QList<int> expected;
    for (int transaction = 1; transaction <= 16; ++transaction)
        expected << (transaction < 4 ? 2 : transaction < 16 ? 8 : 32);
    QCOMPARE(rowsKnown, expected);
    QCOMPARE(db.scalar(QStringLiteral("SELECT string_agg(attname, ',') FROM pg_stats "
                                      "WHERE tablename = 'company'")),
             QVariant(QStringLiteral("compcompid")));
}

void tst_ServerAccess::failedStatementLeavesNoBatchHalfStored_data()
{
    QTest::addColumn<bool>("savepointFirst");
    QTest::addColumn<QList<int>>("stored");

    // Undone to its savepoint, the failing line leaves the lines before it to be committed.
    QTest::newRow("after a savepoint") << true << QList<int>{1, 2};
    // Without one, the server has given up the whole transaction; COMMIT must not pretend.
    QTest::newRow("without a savepoint") << false << QList<int>{1};
}

void tst_ServerAccess::failedStatementLeavesNoBatchHalfStored()
{
    QFETCH(bool, savepointFirst);
    QFETCH(QList<int>, stored);
    TestDatabase db;
    db.addCompany(1, QStringLiteral("Nord"));
    auto connection = db.open();

    connection->beginTransaction();
    addCompany(*connection, 2);
    if (savepointFirst)
        connection->setSavepoint(QStringLiteral("zeile"));
    QVERIFY(failureOf([&] { addCompany(*connection, 1); })); // its key is taken
    if (savepointFirst)
        connection->rollbackToSavepoint(QStringLiteral("zeile"));
    const auto commit = failureOf([&] { connection->commitTransaction(); });
    QCOMPARE(bool(commit), !savepointFirst);
    if (commit)
        connection->rollbackTransaction();

    QCOMPARE(companyIds(db), stored);
}

namespace {

QString bedPort()
{
    QFile file(QDir(qEnvironmentVariable("MORV_TEST_SERVER")).filePath(QStringLiteral("port")));
    file.open(QIODevice::ReadOnly);
    return QString::fromLatin1(file.readAll()).trimmed();
}

// A data source for the test bed's database, with psqlODBC's own keywords, in a data-source
// list of the test's own (the driver list stays the machine's). Each under a name of its own:
// the driver manager keeps what it once read of a data source.
void writeDataSource(const QString& file, const QString& name, const QString& database,
                     const QString& protocol)
{
    // Under wine the driver manager is unixODBC, told of its list before wine started.
    const QString wineList = qEnvironmentVariable("MORV_ODBC_CONFIG");
    const QString list =
        wineList.isEmpty() ? file : QDir(wineList).filePath(QStringLiteral("odbc.ini"));
    qputenv("ODBCINI", QFile::encodeName(list));
    QFile ini(list);
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QString text = QStringLiteral("[%1]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\n"
                                  "Port=%2\nDatabase=%3\nUsername=orb\n")
                       .arg(name, bedPort(), database);
    if (!protocol.isEmpty())
        text += QStringLiteral("Protocol=%1\n").arg(protocol);
    ini.write(text.toUtf8());
}

} // namespace

void tst_ServerAccess::savepointsHoldAtEveryRollbackLevel_data()
{
    // What the connect string or the data source says of psqlODBC's rollback level; %1 is the
    // test bed's plain connect string.
    QTest::addColumn<QString>("connectString");
    QTest::addColumn<QString>("dataSourceProtocol");

    QTest::newRow("driver's default") << "%1"
                                      << "";
    QTest::newRow("Protocol=7.4-0") << "%1Protocol=7.4-0;"
                                    << "";
    QTest::newRow("Protocol=7.4-1") << "%1Protocol=7.4-1;"
                                    << "";
    QTest::newRow("Protocol=7.4-2") << "%1Protocol=7.4-2;"
                                    << "";
    QTest::newRow("Protocol=7.4") << "%1Protocol=7.4;"
                                  << "";
    QTest::newRow("short name A1=7.4-2") << "%1A1=7.4-2;"
                                         << "";
    QTest::newRow("DSN at the default") << "DSN=OrbBed;"
                                        << "";
    QTest::newRow("DSN at 7.4-2") << "DSN=OrbBed;"
                                  << "7.4-2";
    QTest::newRow("DSN at 7.4-1") << "DSN=OrbBed;UID=orb;"
                                  << "7.4-1";
}

// A line's savepoint, released after the line or rolled back to when a statement of it fails,
// whatever rollback level the driver was given: the program sets the one it needs.
void tst_ServerAccess::savepointsHoldAtEveryRollbackLevel()
{
    QFETCH(QString, connectString);
    QFETCH(QString, dataSourceProtocol);
    TestDatabase db;
    db.addCompany(1, QStringLiteral("Nord"));
    writeDataSource(odbcConfig_.filePath(db.path() + QStringLiteral(".ini")), db.path(), db.path(),
                    dataSourceProtocol);
    connectString.replace(QLatin1String("%1"), db.connectString());
    connectString.replace(QLatin1String("OrbBed"), db.path());
    std::unique_ptr<DbConnection> connection;
    const auto opened = failureOf(
        [&] { connection = ConnectionFactory().openConnection(connectString, 0, 0, QString()); });
    QVERIFY2(!opened, opened ? qPrintable(opened->description()) : "");
    connection->setStrictResults(true);
    const QString line = QStringLiteral("morvline");

    connection->beginTransaction();
    connection->setSavepoint(line);
    addCompany(*connection, 2);
    connection->releaseSavepoint(line);
    connection->setSavepoint(line);
    QVERIFY(failureOf([&] { addCompany(*connection, 1); })); // its key is taken
    connection->rollbackToSavepoint(line);
    connection->setSavepoint(line);
    addCompany(*connection, 3);
    connection->releaseSavepoint(line);
    const auto commit = failureOf([&] { connection->commitTransaction(); });
    QVERIFY2(!commit, commit ? qPrintable(commit->description()) : "");

    QCOMPARE(companyIds(db), (QList<int>{1, 2, 3}));
}

// One conversion at a time on the same server database: the second is refused the lock while
// the first holds it, and gets it once the first lets go.
void tst_ServerAccess::secondConversionWaitsForTheFirst()
{
    TestDatabase db;
    TestDatabase elsewhere;
    auto firstRun = db.open();
    auto secondRun = db.open();
    auto otherDatabase = elsewhere.open();

    auto first = ConversionLock::forConnection(*firstRun);
    QVERIFY(first->tryLock());
    auto second = ConversionLock::forConnection(*secondRun);
    QVERIFY(!second->tryLock());
    QVERIFY(!second->tryLock(20));
    // Another database of the same server is another Orb.
    QVERIFY(ConversionLock::forConnection(*otherDatabase)->tryLock());

    first.reset();
    QVERIFY(second->tryLock());
    QVERIFY(!ConversionLock::forConnection(*firstRun)->tryLock());
}

// A client that is killed while it holds the lock leaves none behind: the lock is the
// session's, and the session ends with the client.
void tst_ServerAccess::killedClientsLockEndsWithItsSession()
{
#ifdef Q_OS_WIN
    QSKIP("The client killed here is psql, a program of the machine underneath");
#endif
    TestDatabase db;
    QProcess holder;
    holder.start(QStringLiteral("psql"),
                 {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-h"),
                  QStringLiteral("127.0.0.1"), QStringLiteral("-p"), bedPort(),
                  QStringLiteral("-U"), QStringLiteral("orb"), QStringLiteral("-d"), db.path()});
    QVERIFY(holder.waitForStarted());
    holder.write(QStringLiteral("SELECT pg_advisory_lock(%1);\n\\echo held\n")
                     .arg(ServerConversionLock::advisoryKey)
                     .toUtf8());
    // psql says so once the server has granted it.
    while (!holder.readAllStandardOutput().contains("held"))
        QVERIFY(holder.waitForReadyRead(60000));

    auto run = db.open();
    auto lock = ConversionLock::forConnection(*run);
    QVERIFY(!lock->tryLock());

    holder.kill();
    QVERIFY(holder.waitForFinished());
    // The server notices the closed connection on its own time.
    bool taken = false;
    for (int tries = 0; tries < 600 && !taken; ++tries)
        taken = lock->tryLock(100);
    QVERIFY(taken);
}

void tst_ServerAccess::failureSaysWhetherItLostOutOverLocks_data()
{
    QTest::addColumn<bool>("lockHeld");
    QTest::newRow("a lock waited for in vain") << true;
    QTest::newRow("a key taken") << false;
}

// From the server's own code: a lock another client holds beyond the wait is a conflict the
// batch may be done again for; a refused row is not. Either leaves PostgreSQL's transaction
// aborted until its savepoint.
void tst_ServerAccess::failureSaysWhetherItLostOutOverLocks()
{
    QFETCH(bool, lockHeld);
    TestDatabase db;
    db.addCompany(1, QStringLiteral("Nord"));
    auto connection = db.open();
    auto other = db.open();
    connection->execute(QStringLiteral("SET lock_timeout = 200"), {});
    other->beginTransaction();
    other->execute(QStringLiteral("LOCK TABLE Company IN ROW EXCLUSIVE MODE"), {});

    connection->beginTransaction();
    connection->setSavepoint(QStringLiteral("zeile"));
    const auto failure = failureOf([&] {
        if (lockHeld)
            connection->execute(QStringLiteral("LOCK TABLE Company IN SHARE ROW EXCLUSIVE MODE"),
                                {});
        else
            addCompany(*connection, 1);
    });
    QVERIFY(failure);
    QCOMPARE(failure->isLockConflict(), lockHeld);
    QCOMPARE(failure->effect(), FailureEffect::TransactionAborted);
    connection->rollbackToSavepoint(QStringLiteral("zeile"));
    addCompany(*connection, 3);
    connection->commitTransaction();
    other->rollbackTransaction();
    QCOMPARE(companyIds(db), QList<int>({1, 3}));
}

void tst_ServerAccess::columnsTheServerNumbersRefuseTheDatabase()
{
    TestDatabase db;
    QVERIFY(!failureOf([&] { checkColumnsNumberedByProgram(*db.open()); }));

    // An identity column, and one whose numbers a sequence gives.
    db.exec(QStringLiteral("ALTER TABLE Fahrzeuge ALTER COLUMN RecordID SET NOT NULL"));
    db.exec(QStringLiteral("ALTER TABLE Fahrzeuge ALTER COLUMN RecordID ADD GENERATED BY DEFAULT "
                           "AS IDENTITY"));
    db.exec(QStringLiteral("CREATE SEQUENCE adress_keys"));
    db.exec(QStringLiteral("ALTER TABLE Adress ALTER COLUMN AdreAddrId SET DEFAULT "
                           "nextval('adress_keys')"));
    const auto refused = failureOf([&] { checkColumnsNumberedByProgram(*db.open()); });
    QVERIFY(refused);
    QVERIFY2(
        refused->description().contains(QLatin1String("Adress.AdreAddrId, Fahrzeuge.RecordID")),
        qPrintable(refused->description()));
}

QTEST_GUILESS_MAIN(tst_ServerAccess)
#include "tst_ServerAccess.moc"
