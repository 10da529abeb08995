#pragma once

#include <QString>
#include <functional>
#include <memory>

class QSqlDatabase;

namespace morv {

class ConnectString;
class DbConnection;

// Opens the connection named by a connect string. "Provider=SQLite" opens the embedded
// SQLite file named by "Database"; every other connect string goes to ODBC unchanged.
class ConnectionFactory {
public:
    // The two numbers and the text are those the program has always passed; unused here.
    std::unique_ptr<DbConnection> openConnection(const QString& connectString, int = 0, int = 0,
                                                 const QString& = QString());

    // Leaves an embedded database's journal mode as the file has it, so that a run that
    // stores nothing leaves the file byte for byte as it was. Otherwise it is switched to
    // WAL, which is kept in the file.
    void setJournalModeKept(bool kept) { journalModeKept_ = kept; }
    // Runs on every new connection before it changes anything of the database (the embedded
    // file's journal mode); what it throws ends the opening, the database left as it was.
    void setOpenCheck(std::function<void(DbConnection&)> check) { openCheck_ = std::move(check); }

    // How long a statement waits for a database file another writer holds, or on a server
    // for a lock another client holds (PostgreSQL's lock_timeout, SQL Server's LOCK_TIMEOUT).
    static constexpr int busyTimeoutMs = 5000;

private:
    std::unique_ptr<DbConnection> openEmbedded(const ConnectString& cs, const QString& name) const;
    std::unique_ptr<DbConnection> openThroughOdbc(const ConnectString& cs,
                                                  const QString& name) const;
    // The check, and the database handle to let go of before a refused connection goes.
    void runOpenCheck(DbConnection& connection, QSqlDatabase& db) const;

    bool journalModeKept_ = false;
    std::function<void(DbConnection&)> openCheck_;
};

} // namespace morv
