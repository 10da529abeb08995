#include "ConnectionFactory.h"

#include "ConnectString.h"
#include "DbConnection.h"
#include "Failure.h"
#include "OdbcConnectString.h"
#include "OdbcDriverManager.h"
#include "PostgresDriverSettings.h"
#include "StatementStops.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>

namespace morv {

namespace {

QString nextConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("morv-%1").arg(++counter);
}

[[noreturn]] void failOpen(const QString& connectionName, const ConnectString& cs,
                           const QString& reason)
{
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
    throw Failure(FailureNumber::NoConnection,
                  QStringLiteral("Keine Verbindung zu %1: %2").arg(cs.describeTarget(), reason));
}

// The driver's words, which may echo the connect string, cleaned of its secrets.
QString driverReason(const QSqlError& error, const QStringList& secrets)
{
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.driverText().trimmed();
    return withoutSecrets(text, secrets);
}

QString driverReason(const QSqlError& error, const ConnectString& cs)
{
    return driverReason(error, cs.secrets());
}

// Reads the schema once; the driver's reason when that fails, else a null text.
QString schemaReadFailure(const QSqlDatabase& db, const ConnectString& cs)
{
    QSqlQuery schema(db);
    if (schema.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")) && schema.next())
        return QString();
    return driverReason(schema.lastError(), cs);
}

// Qt's ODBC driver puts "DSN=" in front of a connect string that names neither a driver nor a
// server (nor a file DSN), so "DSN=Orb;UID=…" would reach ODBC as "DSN=DSN=Orb;…". Without its
// own leading "DSN=" such a string reaches ODBC exactly as stored.
QString odbcDatabaseName(const QString& connectString)
{
    for (const char* named : {"DRIVER=", "SERVER=", ".dsn"}) {
        if (connectString.contains(QLatin1String(named), Qt::CaseInsensitive))
            return connectString;
    }
    static const QRegularExpression leadingDsn(QStringLiteral(R"(^\s*DSN\s*=)"),
                                               QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = leadingDsn.match(connectString);
    return m.hasMatch() ? connectString.mid(m.capturedEnd()) : connectString;
}

// The strict rule on results and the stops at chosen statements, for tests and trials of a
// whole program.
std::unique_ptr<DbConnection> withStrictness(std::unique_ptr<DbConnection> connection)
{
    connection->setStrictResults(qEnvironmentVariableIntValue("MORV_STRICT_RESULTS") != 0);
    if (std::unique_ptr<StatementStops> stops = StatementStops::fromEnvironment())
        connection->keepObserver(std::move(stops));
    return connection;
}

} // namespace

std::unique_ptr<DbConnection> ConnectionFactory::openConnection(const QString& connectString, int,
                                                                int, const QString&)
{
    const ConnectString cs(connectString);
    const QString name = nextConnectionName();

    if (cs.isEmbeddedSqlite()) {
        const QString file = cs.entry(QStringLiteral("Database")).trimmed();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        // Never create an empty database where the user named a file that is not there.
        const QFileInfo info(file);
        if (file.isEmpty() || !info.exists() || !info.isFile()) {
            db = QSqlDatabase();
            failOpen(name, cs, QStringLiteral("Datenbankdatei \"%1\" nicht gefunden").arg(file));
        }
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
        if (!db.open()) {
            const QString reason = driverReason(db.lastError(), cs);
            db = QSqlDatabase();
            failOpen(name, cs, reason);
        }
        // SQLite opens a file lazily: only reading it shows whether it is a database at all.
        // Read before anything is set, so a file that is none is left as it was.
        if (const QString reason = schemaReadFailure(db, cs); !reason.isNull()) {
            db = QSqlDatabase();
            failOpen(name, cs, reason);
        }
        auto connection = withStrictness(std::make_unique<DbConnection>(
            name, SqlDialect::Sqlite, cs.secrets(), cs.describeTarget()));
        runOpenCheck(*connection, db);
        {
            // WAL lets Orb read while the run writes. EXTRA puts each commit on the disk
            // before it returns, so that what the run reports as stored survives a power
            // loss: in WAL mode it syncs the WAL at every commit, as FULL does (NORMAL syncs
            // only at checkpoints, and while Orb holds the file open not even at the close);
            // where the file stays in a rollback journal (a drive without WAL), it also syncs
            // the folder after the journal's deletion, which is the commit there.
            QSqlQuery pragma(db);
            if (!journalModeKept_)
                pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
            pragma.exec(QStringLiteral("PRAGMA synchronous=EXTRA"));
            // A line's savepoint journal and a batch's pages stay in memory: on disk they
            // cost a file write per line and pages written out and read back mid-batch.
            pragma.exec(QStringLiteral("PRAGMA temp_store=MEMORY"));
            pragma.exec(QStringLiteral("PRAGMA cache_size=-32768"));
            pragma.exec(QStringLiteral("PRAGMA wal_autocheckpoint=10000"));
        }
        return connection;
    }

    OdbcConnectString odbc;
    try {
        odbc = odbcConnectStringFor(connectString);
    } catch (const Failure& failure) {
        failOpen(name, cs, failure.description());
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
    if (odbc.loginTimeoutSeconds > 0)
        db.setConnectOptions(
            QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(odbc.loginTimeoutSeconds));
    db.setDatabaseName(odbcDatabaseName(odbc.text));
    if (!db.open()) {
        const QString reason = driverReason(db.lastError(), odbc.secrets);
        db = QSqlDatabase();
        failOpen(name, cs, reason);
    }
    // A DSN, or a driver registered under a name of its own, shows psqlODBC only now: the
    // connection starts again with the rollback level the program's savepoints need.
    if (db.driver()->dbmsType() == QSqlDriver::PostgreSQL && !namesPostgresDriver(odbc.text) &&
        isPostgresDriverLibrary(odbcDriverLibrary(db.driver()->handle()))) {
        db.close();
        odbc.text = withPostgresRollbackLevel(odbc.text);
        db.setDatabaseName(odbcDatabaseName(odbc.text));
        if (!db.open()) {
            const QString reason = driverReason(db.lastError(), odbc.secrets);
            db = QSqlDatabase();
            failOpen(name, cs, reason);
        }
    }
    // The driver names the engine behind it (SQL_DBMS_NAME); the SQLite ODBC driver names none
    // Qt knows, so that engine is asked.
    SqlDialect dialect = SqlDialect::SqlServer;
    QString lockWaitSetting;
    switch (db.driver()->dbmsType()) {
    case QSqlDriver::PostgreSQL:
        dialect = SqlDialect::PostgreSql;
        lockWaitSetting = QStringLiteral("SET lock_timeout = %1").arg(busyTimeoutMs);
        break;
    case QSqlDriver::MSSqlServer:
        lockWaitSetting = QStringLiteral("SET LOCK_TIMEOUT %1").arg(busyTimeoutMs);
        break;
    default: {
        QSqlQuery probe(db);
        if (probe.exec(QStringLiteral("SELECT sqlite_version()")) && probe.next())
            dialect = SqlDialect::Sqlite;
        break;
    }
    }
    // A row another client holds locked is waited for as long as the embedded database waits
    // for another writer, then the statement fails with the server's reason.
    if (!lockWaitSetting.isEmpty()) {
        QSqlQuery setting(db);
        if (!setting.exec(lockWaitSetting)) {
            const QString reason = driverReason(setting.lastError(), odbc.secrets);
            setting = QSqlQuery();
            db = QSqlDatabase();
            failOpen(name, cs, reason);
        }
    }
    auto connection = withStrictness(
        std::make_unique<DbConnection>(name, dialect, odbc.secrets, cs.describeTarget()));
    runOpenCheck(*connection, db);
    return connection;
}

void ConnectionFactory::runOpenCheck(DbConnection& connection, QSqlDatabase& db) const
{
    if (!openCheck_)
        return;
    try {
        openCheck_(connection);
    } catch (...) {
        // The connection removes the database when it goes; no handle may stand then.
        db = QSqlDatabase();
        throw;
    }
}

} // namespace morv
