#include "ServerConversionLock.h"

#include "DbConnection.h"
#include "Statement.h"

#include <QThread>

namespace morv {

ServerConversionLock::ServerConversionLock(DbConnection& connection) : connection_(connection) {}

ServerConversionLock::~ServerConversionLock()
{
    // A lock that cannot be given back (the connection is gone) ends with the session.
    try {
        release();
    } catch (...) {
    }
}

void ServerConversionLock::release()
{
    if (!held_)
        return;
    held_ = false;
    const auto release = connection_.select(releaseStatement(), {resource()});
    release->statement->finish();
}

QString ServerConversionLock::takeStatement() const
{
    if (connection_.dialect() == SqlDialect::SqlServer) {
        // Without NOCOUNT the statements before the SELECT would come first as results.
        return QStringLiteral("SET NOCOUNT ON; DECLARE @granted int; EXEC @granted = sp_getapplock "
                              "@Resource = ?, @LockMode = 'Exclusive', @LockOwner = 'Session', "
                              "@LockTimeout = 0; SELECT CASE WHEN @granted >= 0 THEN 1 ELSE 0 END");
    }
    return QStringLiteral("SELECT CASE WHEN pg_try_advisory_lock(?) THEN 1 ELSE 0 END");
}

QString ServerConversionLock::releaseStatement() const
{
    if (connection_.dialect() == SqlDialect::SqlServer)
        return QStringLiteral("EXEC sp_releaseapplock @Resource = ?, @LockOwner = 'Session'");
    return QStringLiteral("SELECT pg_advisory_unlock(?)");
}

QVariant ServerConversionLock::resource() const
{
    if (connection_.dialect() == SqlDialect::SqlServer)
        return QString::fromLatin1(resourceName);
    return QVariant(advisoryKey);
}

bool ServerConversionLock::ask()
{
    const auto take = connection_.select(takeStatement(), {resource()});
    Statement& statement = *take->statement;
    const bool granted = statement.next() && statement.value(0).toInt() == 1;
    statement.finish();
    held_ = granted;
    return granted;
}

bool ServerConversionLock::tryLock(int timeoutMs)
{
    if (held_)
        return true;
    // A statement that fails here fails the run: most likely the connection is gone, and
    // without the lock two runs could defer and re-key the same lines.
    if (ask())
        return true;
    if (timeoutMs <= 0)
        return false;
    QThread::msleep(static_cast<unsigned long>(timeoutMs));
    return ask();
}

} // namespace morv
