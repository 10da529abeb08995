#pragma once

#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>
#include <memory>

struct sqlite3;

namespace morv {

// One prepared statement, run again and again with new values. The embedded database is
// driven through SQLite's own interface, which costs a fraction of Qt's generic one per
// statement; every other database through Qt's ODBC driver.
class Statement {
public:
    virtual ~Statement() = default;

    // False with errorText() set when the database refuses the statement.
    virtual bool prepare(const QString& sql) = 0;
    // Runs it with the values for its placeholders; a SELECT then stands before its first row.
    virtual bool exec(const QVariantList& values) = 0;
    virtual bool next() = 0;
    virtual QVariant value(int column) const = 0;
    virtual QStringList columnNames() const = 0;
    // Ends the run, so the statement holds no rows and no lock.
    virtual void finish() = 0;
    // True from a run that gives a result (even an empty one) until finish(): a server
    // without multiple active result sets refuses every other statement in that span.
    virtual bool hasPendingResults() const = 0;
    virtual QVariant lastInsertId() const = 0;
    virtual QString errorText() const = 0;
    // The rows the last run inserted, changed or deleted; -1 where the engine does not say.
    virtual qint64 rowsAffected() const { return -1; }
    // The engine's own codes of the last failure: its native error number, and the SQLSTATE
    // where the driver gives one. Empty when unknown.
    virtual QString nativeErrorCode() const { return QString(); }
    virtual QString sqlState() const { return QString(); }
    // Runs the text once, unprepared: a batch of its own on a server, where a prepared
    // statement runs in a scope that ends with it.
    virtual bool execDirect(const QString& sql) { return prepare(sql) && exec({}); }

    // SQLite's own interface where the connection is an embedded one, Qt's otherwise.
    static std::unique_ptr<Statement> create(const QSqlDatabase& db, sqlite3* embedded);
};

} // namespace morv
