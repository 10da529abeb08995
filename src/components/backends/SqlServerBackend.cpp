#include "SqlServerBackend.h"

#include "Failure.h"
#include "ServerConversionLock.h"
#include "Statement.h"

#include <QSqlQuery>

namespace morv {

namespace {
// Never fails, with or without a transaction open.
const QString rollbackText = QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION");
} // namespace

QString SqlServerBackend::textParameter(int width) const
{
    return QStringLiteral("CAST(? AS varchar(%1))").arg(width);
}

QString SqlServerBackend::quotedName(const QString& name) const
{
    return u'[' + QString(name).replace(u']', QStringLiteral("]]")) + u']';
}

QString SqlServerBackend::withinOneSecond(const QString& a, const QString& b) const
{
    return QStringLiteral("%1 BETWEEN DATEADD(second, -1, %2) AND DATEADD(second, 1, %2)")
        .arg(a, b);
}

QString SqlServerBackend::lockWaitSetting(int ms) const
{
    return QStringLiteral("SET LOCK_TIMEOUT %1").arg(ms);
}

void SqlServerBackend::beginTransaction(DbConnection& connection)
{
    // Should the run deadlock with one of Orb's users, the run gives way: it does the batch
    // again, a user would lose work.
    if (!connectionPrepared_) {
        runControl(connection, QStringLiteral("SET DEADLOCK_PRIORITY LOW"));
        readsJsonDocuments_ = compatibilityLevel(connection).value_or(0) >= jsonLevel;
        connectionPrepared_ = true;
    }
    // Begun by the driver, the transaction would open with its first statement, and a
    // savepoint is no such statement.
    runControl(connection, QStringLiteral("BEGIN TRANSACTION"));
}

std::optional<int> SqlServerBackend::compatibilityLevel(DbConnection& connection) noexcept
{
    if (compatibilityLevel_)
        return compatibilityLevel_;
    // A question about the server, not a step of the run: a server that cannot answer it gets
    // the rows as values, as every server takes them.
    try {
        const std::unique_ptr<Statement> statement = makeStatement(connection);
        std::optional<int> level;
        if (statement->prepare(QStringLiteral("SELECT compatibility_level FROM sys.databases "
                                              "WHERE database_id = DB_ID()")) &&
            statement->exec({}) && statement->next())
            level = statement->value(0).toInt();
        statement->finish();
        compatibilityLevel_ = level;
        return level;
    } catch (...) {
        return std::nullopt;
    }
}

void SqlServerBackend::commitTransaction(DbConnection& connection)
{
    runControl(connection, QStringLiteral("COMMIT TRANSACTION"));
}

void SqlServerBackend::rollbackTransaction(DbConnection& connection)
{
    // Once the server has rolled the transaction back itself (a deadlock's victim), a ROLLBACK
    // would fail: there is nothing left to roll back.
    runControl(connection, rollbackText);
}

void SqlServerBackend::rollbackOnClose(QSqlDatabase& db) noexcept
{
    QSqlQuery(db).exec(rollbackText);
}

QString SqlServerBackend::savepointCommand(const QString& name) const
{
    return QStringLiteral("SAVE TRANSACTION ") + name;
}

QString SqlServerBackend::rollbackToSavepointCommand(const QString& name) const
{
    return QStringLiteral("ROLLBACK TRANSACTION ") + name;
}

QStringList SqlServerBackend::tableLocks(const QStringList& tables) const
{
    // The update lock on the whole table is shared with readers and with no other writer: two
    // such writers wait for each other instead of both getting in and deadlocking once both
    // write. TABLOCKX would keep readers out too.
    QStringList locks;
    for (const QString& table : tables) {
        locks.append(QStringLiteral("SELECT TOP 1 1 FROM %1 WITH (UPDLOCK, HOLDLOCK, TABLOCK)")
                         .arg(table.startsWith(u'[') ? table : quotedName(table)));
    }
    return locks;
}

std::optional<ApplicationLock> SqlServerBackend::applicationLock() const
{
    // sp_getapplock, by the lock's name. Without NOCOUNT the statements before the SELECT
    // would come first as results.
    return ApplicationLock{
        QStringLiteral("SET NOCOUNT ON; DECLARE @granted int; EXEC @granted = sp_getapplock "
                       "@Resource = ?, @LockMode = 'Exclusive', @LockOwner = 'Session', "
                       "@LockTimeout = 0; SELECT CASE WHEN @granted >= 0 THEN 1 ELSE 0 END"),
        QStringLiteral("EXEC sp_releaseapplock @Resource = ?, @LockOwner = 'Session'"),
        QString::fromLatin1(ServerConversionLock::resourceName)};
}

void SqlServerBackend::classifyFailure(Failure& failure, const QString& nativeCode,
                                       const QString& sqlState) const
{
    // 1205 (SQLSTATE 40001): chosen as a deadlock's victim; the server has rolled the whole
    // transaction back. 1222: a lock waited for in vain; only the statement failed.
    if (nativeCode == QLatin1String("1205") || sqlState == QLatin1String("40001"))
        failure.setLockConflict(true).setEffect(FailureEffect::TransactionLost);
    else if (nativeCode == QLatin1String("1222"))
        failure.setLockConflict(true);
}

} // namespace morv
