#include "TestDatabase.h"

#include "ConnectionFactory.h"
#include "DbConnection.h"
#include "OdbcDriverManager.h"
#include "SqlDialect.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <atomic>
#include <stdexcept>

namespace morv::test {

namespace {
[[noreturn]] void fail(const QString& what)
{
    qFatal("%s", qPrintable(what));
}

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("not readable: ") + path);
    return QString::fromUtf8(file.readAll());
}

// The statements of a schema file, without its comment lines.
QStringList schemaStatements(const QString& path)
{
    QString schema;
    for (const QString& line : readText(path).split(u'\n')) {
        if (!line.trimmed().startsWith(QStringLiteral("--")))
            schema += line + u'\n';
    }
    QStringList statements;
    for (const QString& statement : schema.split(u';')) {
        if (!statement.trimmed().isEmpty())
            statements.append(statement);
    }
    return statements;
}

QString serverState()
{
    return qEnvironmentVariable("MORV_TEST_SERVER");
}

// The program's way to the test bed, as docs/connect-string.md shows it for PostgreSQL: the
// driver's settings (its rollback level, its logs) are the program's business.
QString serverConnectString(const QString& database)
{
    static const QString port =
        readText(QDir(serverState()).filePath(QStringLiteral("port"))).trimmed();
    return QStringLiteral("Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=%1;Database=%2;"
                          "UID=orb;")
        .arg(port, database);
}

QSqlDatabase openServerConnection(const QString& name, const QString& database)
{
    // The check connections load the driver as the program does, so it leaves no log behind.
    loadPostgresDriverWithItsOwnDefaults();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
    db.setDatabaseName(serverConnectString(database));
    if (!db.open())
        fail(QStringLiteral("no connection to the test server: ") + db.lastError().text());
    // Never wait for ever on a lock the program holds in the same test.
    QSqlQuery(db).exec(QStringLiteral("SET lock_timeout = 5000"));
    return db;
}

// One connection per test program to make and drop its databases.
QSqlDatabase serverMaintenance()
{
    static const QString name = QStringLiteral("server-maintenance");
    if (!QSqlDatabase::contains(name))
        return openServerConnection(name, QStringLiteral("postgres"));
    return QSqlDatabase::database(name);
}

// The embedded schema in memory, to answer PRAGMA table_info with the names as it spells them.
QSqlDatabase embeddedSchema()
{
    static const QString name = QStringLiteral("embedded-schema");
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(QStringLiteral(":memory:"));
    if (!db.open())
        fail(QStringLiteral("no in-memory database"));
    for (const QString& statement : schemaStatements(QStringLiteral(MORV_SCHEMA_FILE)))
        QSqlQuery(db).exec(statement);
    return db;
}

// Every Orb table of the schema: each has a CreateBy column.
const char* const orbTables[] = {"Company",         "Staff",          "Adress",
                                 "Ansprechpartner", "AddrFreiFelder", "AddrToComp",
                                 "Banks",           "Fahrzeuge",      "Fahrzeuge_und_Personen",
                                 "Kilometerstand",  "Fahr_Freifelder"};
const QString markerColumn = QStringLiteral("CreateBy varchar(80) NULL");

// The tables and indexes with their definitions, the server's answer to sqlite_master.
const QString serverSchemaList = QStringLiteral(
    "SELECT 'table', tablename, tablename, '' FROM pg_tables WHERE schemaname = 'public' "
    "UNION ALL SELECT 'index', indexname, tablename, indexdef FROM pg_indexes "
    "WHERE schemaname = 'public' ORDER BY 1, 2");

// PostgreSQL keeps a date written to a timestamp column as its midnight; the embedded engine
// keeps the date, and the texts of both.
QVariant asEmbeddedValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime at = value.toDateTime();
        if (at.time() == QTime(0, 0))
            return at.date().toString(QStringLiteral("yyyy-MM-dd"));
        return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    return value;
}
} // namespace

bool TestDatabase::onServer()
{
    return !serverState().isEmpty();
}

TestDatabase::TestDatabase(Markers markers) : server_(onServer())
{
    const bool ignoreCase = markers == Markers::CaseInsensitive;
    static std::atomic<int> counter{0};
    const int n = ++counter;
    checkName_ = QStringLiteral("check-%1").arg(n);
    if (server_) {
        path_ = QStringLiteral("orbtest_%1_%2").arg(QCoreApplication::applicationPid()).arg(n);
        QSqlQuery create(serverMaintenance());
        if (!create.exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE orb_template").arg(path_)))
            fail(QStringLiteral("cannot create %1: %2").arg(path_, create.lastError().text()));
        openServerConnection(checkName_, path_);
        if (ignoreCase) {
            exec(QStringLiteral("CREATE COLLATION ci (provider = icu, locale = 'und-u-ks-level2', "
                                "deterministic = false)"));
            for (const char* table : orbTables)
                exec(QStringLiteral("ALTER TABLE %1 ALTER COLUMN CreateBy TYPE varchar(80) "
                                    "COLLATE ci")
                         .arg(QLatin1String(table)));
        }
        return;
    }
    path_ = dir_.filePath(QStringLiteral("orb.db"));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), checkName_);
    db.setDatabaseName(path_);
    if (!db.open())
        fail(QStringLiteral("cannot create test database"));
    // A database of one test: what this connection writes need not wait for the disk, and the
    // schema goes in as one transaction.
    QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous=OFF"));
    bool inTransaction = false;
    for (QString statement : schemaStatements(QStringLiteral(MORV_SCHEMA_FILE))) {
        if (!inTransaction && !statement.trimmed().startsWith(QLatin1String("PRAGMA")))
            inTransaction = db.transaction();
        if (ignoreCase && statement.contains(QLatin1String("CREATE TABLE"))) {
            if (!statement.contains(markerColumn))
                fail(QStringLiteral("no marker column in: ") + statement);
            statement.replace(markerColumn,
                              QStringLiteral("CreateBy varchar(80) COLLATE NOCASE NULL"));
        }
        QSqlQuery q(db);
        if (!q.exec(statement))
            fail(QStringLiteral("schema statement failed: %1 %2")
                     .arg(statement, q.lastError().text()));
    }
    if (inTransaction && !db.commit())
        fail(QStringLiteral("schema not stored: ") + db.lastError().text());
}

TestDatabase::~TestDatabase()
{
    {
        QSqlDatabase db = QSqlDatabase::database(checkName_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(checkName_);
    if (server_) {
        QSqlQuery drop(serverMaintenance());
        drop.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(path_));
    }
}

QString TestDatabase::connectString() const
{
    if (server_)
        return serverConnectString(path_);
    return QStringLiteral("Provider=SQLite;Server=(local);Database=%1;").arg(path_);
}

QStringList TestDatabase::psqlArguments() const
{
    const QString port = readText(QDir(serverState()).filePath(QStringLiteral("port"))).trimmed();
    return {QStringLiteral("-X"), QStringLiteral("-q"),
            QStringLiteral("-A"), QStringLiteral("-t"),
            QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
            QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
            QStringLiteral("-p"), port,
            QStringLiteral("-U"), QStringLiteral("postgres"),
            QStringLiteral("-d"), path_};
}

void TestDatabase::execAsSuperuser(const QString& sql) const
{
    // Through the driver rather than psql, so that the test programs built for Windows, which
    // run under wine, can do it too. The bed trusts its own superuser.
    const QString name = QStringLiteral("superuser-") + path_;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
        db.setDatabaseName(serverConnectString(path_).replace(QStringLiteral("UID=orb;"),
                                                              QStringLiteral("UID=postgres;")));
        if (!db.open()) {
            QTest::qFail(qPrintable(QStringLiteral("%1: %2").arg(sql, db.lastError().text())),
                         __FILE__, __LINE__);
        } else {
            QSqlQuery q(db);
            if (!q.exec(sql))
                QTest::qFail(qPrintable(QStringLiteral("%1: %2").arg(sql, q.lastError().text())),
                             __FILE__, __LINE__);
        }
    }
    QSqlDatabase::removeDatabase(name);
}

std::unique_ptr<DbConnection> TestDatabase::open() const
{
    ConnectionFactory factory;
    auto connection = factory.openConnection(connectString(), 0, 0, QString());
    // Every test keeps the rule a server without multiple active result sets enforces.
    connection->setStrictResults(true);
    return connection;
}

void TestDatabase::exec(const QString& sql, const QVariantList& parameters) const
{
    QSqlQuery q(QSqlDatabase::database(checkName_));
    q.prepare(server_ ? rewriteForDialect(sql, SqlDialect::PostgreSql) : sql);
    for (const QVariant& p : parameters)
        q.addBindValue(p);
    if (!q.exec())
        QTest::qFail(qPrintable(QStringLiteral("%1: %2").arg(sql, q.lastError().text())), __FILE__,
                     __LINE__);
}

QList<QVariantList> TestDatabase::rows(const QString& sql, const QVariantList& parameters) const
{
    QString text = sql;
    QSqlDatabase db = QSqlDatabase::database(checkName_);
    if (server_) {
        static const QRegularExpression tableInfo(
            QStringLiteral(R"(^\s*PRAGMA\s+table_info\(\s*(\w+)\s*\)\s*$)"),
            QRegularExpression::CaseInsensitiveOption);
        if (tableInfo.match(sql).hasMatch())
            db = embeddedSchema();
        else if (sql.contains(QLatin1String("sqlite_master")))
            text = serverSchemaList;
        else
            text = rewriteForDialect(sql, SqlDialect::PostgreSql);
    }
    QSqlQuery q(db);
    q.prepare(text);
    for (const QVariant& p : parameters)
        q.addBindValue(p);
    QList<QVariantList> result;
    if (!q.exec()) {
        QTest::qFail(qPrintable(QStringLiteral("%1: %2").arg(sql, q.lastError().text())), __FILE__,
                     __LINE__);
        return result;
    }
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < q.record().count(); ++i) {
            const QVariant value = q.isNull(i) ? QVariant() : q.value(i);
            row.append(server_ ? asEmbeddedValue(value) : value);
        }
        result.append(row);
    }
    return result;
}

QVariant TestDatabase::scalar(const QString& sql, const QVariantList& parameters) const
{
    const QList<QVariantList> r = rows(sql, parameters);
    return r.isEmpty() || r.first().isEmpty() ? QVariant() : r.first().first();
}

int TestDatabase::count(const QString& table) const
{
    return scalar(QStringLiteral("SELECT COUNT(*) FROM [%1]").arg(table)).toInt();
}

void TestDatabase::addCompany(int id, const QString& description) const
{
    exec(QStringLiteral("INSERT INTO Company (CompCompId, CompDescription1) VALUES (?, ?)"),
         {id, description});
}

void TestDatabase::addStaff(int staffId, int companyId, bool active) const
{
    exec(QStringLiteral("INSERT INTO Staff (StafStaffID, StafCompId, StafActive, StafName) "
                        "VALUES (?, ?, ?, 'Meister')"),
         {staffId, companyId, active ? 1 : 0});
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace morv::test
