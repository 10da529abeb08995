#pragma once

#include <QString>
#include <memory>

namespace morv {

class DbConnection;

// Keeps a second conversion off a database while one runs on it: two runs would defer, re-key
// and count the same lines twice, and the second would only fail on the database's write
// lock. The embedded database takes a lock file beside its file, a server database an
// application lock of the server (ServerConversionLock).
class ConversionLock {
public:
    virtual ~ConversionLock() = default;
    // True once this run holds the lock, waiting up to timeoutMs for it; false while another
    // conversion holds it. Throws a Failure where the lock cannot be asked for (a lock file
    // that cannot be made, a server that refuses). Where the database has no place for a lock
    // at all (SQLite behind ODBC), the run goes ahead: the database's own locking still keeps
    // every line whole.
    virtual bool tryLock(int timeoutMs = 0) = 0;
    // Lets go of the lock at the end of a run, throwing a Failure where the database refuses;
    // on the way out of a failure the destructor lets go of it without a word.
    virtual void release() {}

    static std::unique_ptr<ConversionLock> forConnection(DbConnection& connection);
    // The lock file beside an embedded database's file.
    static QString lockFile(const QString& databaseFile);
};

} // namespace morv
