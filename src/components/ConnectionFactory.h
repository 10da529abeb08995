#pragma once

#include <QString>
#include <memory>

namespace morv {

class DbConnection;

// Opens the connection named by a connect string. "Provider=SQLite" opens the embedded
// SQLite file named by "Database"; every other connect string goes to ODBC unchanged.
class ConnectionFactory {
public:
    // The two numbers and the text are those the program has always passed; unused here.
    std::unique_ptr<DbConnection> openConnection(const QString& connectString, int = 0, int = 0,
                                                 const QString& = QString());

    // How long a statement waits for a database file another writer holds.
    static constexpr int busyTimeoutMs = 5000;
};

} // namespace morv
