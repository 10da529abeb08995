#include "ServerConversionLock.h"

#include "DbConnection.h"
#include "Statement.h"

#include <QThread>

namespace morv {

ServerConversionLock::ServerConversionLock(DbConnection& connection, ApplicationLock lock)
    : connection_(connection), lock_(std::move(lock))
{
}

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
    const auto release = connection_.select(lock_.release, {lock_.resource});
    release->statement->finish();
}

bool ServerConversionLock::ask()
{
    const auto take = connection_.select(lock_.take, {lock_.resource});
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
