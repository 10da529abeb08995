#include "ConnectionFactory.h"

#include "ConnectString.h"
#include "DbConnection.h"
#include "EmbeddedBackend.h"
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

Failure noConnection(const ConnectString& cs, const QString& reason)
{
    return Failure(FailureNumber::NoConnection,
                   QStringLiteral("Keine Verbindung zu %1: %2").arg(cs.describeTarget(), reason));
}

[[noreturn]] void failOpen(const QString& connectionName, const ConnectString& cs,
                           const QString& reason)
{
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
    throw noConnection(cs, reason);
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

// Opens the database under the connection's name; a database that refuses fails the opening.
void openOdbc(QSqlDatabase& db, const OdbcConnectString& odbc, const QString& name,
              const ConnectString& cs)
{
    db.setDatabaseName(odbcDatabaseName(odbc.text));
    if (!db.open()) {
        const QString reason = driverReason(db.lastError(), odbc.secrets);
        db = QSqlDatabase();
        failOpen(name, cs, reason);
    }
}

// A DSN, or a driver registered under a name of its own, shows psqlODBC only once open: the
// connection starts again with the rollback level the program's savepoints need.
void reopenWithPostgresRollbackLevel(QSqlDatabase& db, OdbcConnectString& odbc, const QString& name,
                                     const ConnectString& cs)
{
    if (db.driver()->dbmsType() != QSqlDriver::PostgreSQL || namesPostgresDriver(odbc.text) ||
        !isPostgresDriverLibrary(odbcDriverLibrary(db.driver()->handle())))
        return;
    db.close();
    odbc.text = withPostgresRollbackLevel(odbc.text);
    openOdbc(db, odbc, name, cs);
}

// A row another client holds locked is waited for as long as the embedded database waits for
// another writer, then the statement fails with the server's reason. Empty when it is set,
// else the driver's reason.
QString setLockWait(const QSqlDatabase& db, const QString& setting, const QStringList& secrets)
{
    if (setting.isEmpty())
        return QString();
    QSqlQuery query(db);
    if (query.exec(setting))
        return QString();
    return driverReason(query.lastError(), secrets);
}

} // namespace

std::unique_ptr<DbConnection> ConnectionFactory::openConnection(const QString& connectString, int,
                                                                int, const QString&)
{
    const ConnectString cs(connectString);
    const QString name = nextConnectionName();
    if (cs.isEmbeddedSqlite())
        return openEmbedded(cs, name);
    return openThroughOdbc(cs, name);
}

std::unique_ptr<DbConnection> ConnectionFactory::openEmbedded(const ConnectString& cs,
                                                              const QString& name) const
{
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
    // SQLite opens a file lazily: only reading it shows whether it is a database at all. Read
    // before anything is set, so a file that is none is left as it was.
    if (const QString reason = schemaReadFailure(db, cs); !reason.isNull()) {
        db = QSqlDatabase();
        failOpen(name, cs, reason);
    }
    auto connection = withStrictness(std::make_unique<DbConnection>(
        name, SqlDialect::Sqlite, cs.secrets(), cs.describeTarget()));
    runOpenCheck(*connection, db);
    EmbeddedBackend::prepareFile(db, journalModeKept_);
    return connection;
}

std::unique_ptr<DbConnection> ConnectionFactory::openThroughOdbc(const ConnectString& cs,
                                                                 const QString& name) const
{
    OdbcConnectString odbc;
    try {
        odbc = odbcConnectStringFor(cs.text());
    } catch (const Failure& failure) {
        failOpen(name, cs, failure.description());
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
    if (odbc.loginTimeoutSeconds > 0)
        db.setConnectOptions(
            QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(odbc.loginTimeoutSeconds));
    openOdbc(db, odbc, name, cs);
    reopenWithPostgresRollbackLevel(db, odbc, name, cs);
    const DatabaseBackend::DriverDatabase behind = DatabaseBackend::databaseBehindDriver(db);
    auto connection =
        std::make_unique<DbConnection>(name, behind.dialect, odbc.secrets, cs.describeTarget());
    if (behind.namedByDriver) {
        const QString refused =
            setLockWait(db, connection->backend().lockWaitSetting(busyTimeoutMs), odbc.secrets);
        if (!refused.isNull()) {
            db = QSqlDatabase();
            connection.reset();
            throw noConnection(cs, refused);
        }
    }
    connection = withStrictness(std::move(connection));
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
