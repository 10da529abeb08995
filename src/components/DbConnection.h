#pragma once

#include "DatabaseBackend.h"
#include "Failure.h"
#include "OdbcDriverManager.h"
#include "SqlDialect.h"
#include "StatementObserver.h"

#include <QHash>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

struct sqlite3;

namespace morv {

class ColumnSet;
class DbRecordset;
class Statement;

// The one open connection to the Orb database. Every statement of the program passes
// through here: recordsets, inserts, key allocation and transactions. What differs from one
// database to the next, the connection asks its backend.
class DbConnection {
public:
    // The database of the Qt connection, with the rules of the dialect.
    DbConnection(const QString& qtConnectionName, SqlDialect dialect, QStringList secrets,
                 QString target);
    ~DbConnection();
    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;

    // The source is a bare table name (all rows and columns) or a SELECT over one table.
    // The three numbers are those the program has always passed; they select a static,
    // read-only client cursor and change nothing here.
    std::unique_ptr<DbRecordset> openRecordset(const QString& source, int cursorType = 2,
                                               int lockType = 0, int options = 3);
    // The same with values for the "?" placeholders of the source, so that export texts
    // never become part of a statement.
    std::unique_ptr<DbRecordset> openRecordset(const QString& source,
                                               const QVariantList& parameters);

    SqlDialect dialect() const { return backend_->dialect(); }
    // The rules of the database this connection reaches.
    DatabaseBackend& backend() const { return *backend_; }
    // "Server …, Datenbank …" of the connect string, without the password.
    const QString& target() const { return target_; }
    // The connect string's secrets, never to be shown.
    const QStringList& secrets() const { return secrets_; }

    void beginTransaction();
    // A COMMIT that fails ends the transaction all the same: what the engine still holds of it
    // is rolled back, and the failure says whether it is known to be lost (TransactionLost) or
    // may have been stored (OutcomeUnknown: the connection died while it ran). Only a
    // transaction a failed statement has spoilt stays open, for the caller's roll back.
    // What a commit leaves to tidy up waits for tidyUpAfterCommit.
    void commitTransaction();
    // The housekeeping of the last commit: a server's statistics and plans, the embedded
    // database's checkpoint. Whoever tells what the commit stored does so first, so that a
    // process that dies during it has told it all the same; the next transaction tidies up
    // before it begins. Nothing depends on it succeeding.
    void tidyUpAfterCommit() noexcept;
    void rollbackTransaction();
    bool inTransaction() const { return inTransaction_; }
    // A statement of the open transaction failed on a server and no roll back to a savepoint
    // has made it whole since: it cannot be committed.
    bool transactionFailed() const { return failedInTransaction_; }
    // True while this connection holds the database's write lock, so no other writer can
    // add rows until the transaction ends.
    bool holdsWriteLock() const { return inTransaction_ && embedded_; }
    // Makes sure no other client adds rows to the table until the transaction ends, and
    // answers whether that holds. The embedded database's write lock covers every table; on a
    // server the table is locked against other writers the first time it is asked for in a
    // transaction, with every other write table not yet locked, in their order, and the next
    // transaction locks them from its start, all in one statement on PostgreSQL; outside a
    // transaction nothing is locked. The table is named as the program names it, or as
    // the backend's quotedName gives a name of the catalogue.
    bool lockForWriting(const QString& table);
    // The tables the work in hand writes, in the one order in which they are locked.
    void setWriteTables(const QStringList& tables);
    // A read transaction of the embedded database in WAL mode: the lookups in it share one
    // snapshot and spare each statement the locks it would take and drop alone. It keeps no
    // other writer out; beginTransaction ends it. Elsewhere nothing happens.
    void beginReading();
    void endReading();
    // Whether such a snapshot is open.
    bool reading() const { return reading_; }
    void setSavepoint(const QString& name);
    void releaseSavepoint(const QString& name);
    void rollbackToSavepoint(const QString& name);
    // Counts up with every commit or roll back; caches valid only inside one write
    // transaction compare it.
    quint64 transactionGeneration() const { return transactionGeneration_; }
    // True after the server has rolled the open transaction back itself (a deadlock's victim):
    // every statement is refused with that failure until rollbackTransaction.
    bool transactionLost() const { return lostTransaction_.has_value(); }
    // The file of an embedded database; empty for a server.
    QString embeddedFile() const;
    // What the ODBC driver behind the connection says of itself; empty without one.
    OdbcDriverInfo odbcDriver() const;

    // Strict: a statement that starts while another one of this connection still holds a
    // result that was not finished is a failure, as it is on a server without multiple active
    // result sets. On in every test; the environment variable MORV_STRICT_RESULTS=1 switches
    // it on for a whole program.
    void setStrictResults(bool on) { strictResults_ = on; }
    bool strictResults() const { return strictResults_; }

    void setObserver(StatementObserver* observer) { observer_ = observer; }
    // The same with an observer the connection keeps for its life.
    void keepObserver(std::unique_ptr<StatementObserver> observer)
    {
        keptObserver_ = std::move(observer);
        observer_ = keptObserver_.get();
    }
    // How the connection makes its statements; by default for the engine it reaches. A test
    // can run the statement texts of one dialect on another engine this way.
    using StatementFactory = std::function<std::unique_ptr<Statement>()>;
    void setStatementFactory(StatementFactory factory) { statementFactory_ = std::move(factory); }
    // Runs before every statement that writes, so a unit of work can begin only when needed.
    void setWriteHook(std::function<void()> hook) { writeHook_ = std::move(hook); }
    quint64 statementCount() const { return statementCount_; }

    // A prepared SELECT and the columns of its result. The connection keeps it for the next
    // statement of the same form; while a caller holds it, it is no one else's.
    struct Selection {
        std::unique_ptr<Statement> statement;
        std::shared_ptr<const ColumnSet> columns;
        QString sql;
    };

    // For the data-access objects and the id generator.
    std::shared_ptr<Selection> select(const QString& sql, const QVariantList& parameters);
    // Every row of a select, each handed to row, all of them read before any other statement
    // runs.
    void readRows(const QString& sql, const QVariantList& parameters,
                  const std::function<void(const Statement&)>& row);
    // Runs an insert or other command; returns the new row's id where the driver knows it.
    QVariant execute(const QString& sql, const QVariantList& parameters);
    // The rows the last execute inserted, changed or deleted; -1 where the driver does not say.
    qint64 lastRowsAffected() const { return lastRowsAffected_; }
    // Column names of a table as the database spells them (asked once per table).
    std::shared_ptr<const ColumnSet> tableColumns(const QString& table);
    // For each named column of the table, the kind of value the driver reports for it.
    QList<QMetaType> columnTypes(const QString& table, const QStringList& columns);
    // Throws a Failure for a value the database cannot take as it is.
    QVariant toDriverValue(const QVariant& value) const;
    // A failure whose description names what failed, and the driver's text cleaned of the
    // connect string's secrets.
    Failure failure(FailureNumber number, const QString& what, const QString& driverText) const;
    // The same for a statement that failed, marked with what the engine's codes say of it.
    Failure failure(FailureNumber number, const QString& what, const Statement& statement) const;

private:
    friend class DatabaseBackend;

    // takesDeferred: a command still to be sent may go in the same round trip.
    void runControl(const QString& sql, bool takesDeferred = false);
    void sendControl(const QString& text, const QString& sql);
    void deferControl(const QString& sql);
    void sendDeferredControl();
    // The driver's own calls for a transaction.
    void beginByDriver();
    void commitByDriver();
    void rollbackByDriver();
    Failure commitFailed(const Failure& refused) noexcept;
    bool answers() noexcept;
    void beforeHousekeeping(const QString& sql) noexcept;
    void notify(const QString& sql);
    void noteFailure(const Failure& failure);
    void refuseIfTransactionLost() const;
    void endTransaction();
    void ensureNoPendingResults(const QString& sql) const;
    void lockTables(const QStringList& tables);
    std::unique_ptr<Statement> makeStatement() const;

    QString name_;
    QSqlDatabase db_;
    QStringList secrets_;
    QString target_;
    StatementObserver* observer_ = nullptr;
    std::unique_ptr<StatementObserver> keptObserver_;
    std::function<void()> writeHook_;
    StatementFactory statementFactory_;
    quint64 statementCount_ = 0;
    qint64 lastRowsAffected_ = -1;
    quint64 transactionGeneration_ = 0;
    bool inTransaction_ = false;
    bool embedded_ = false;
    bool strictResults_ = false;
    // A statement of the open transaction failed on a server: some servers have then undone
    // or stopped the whole transaction, and a COMMIT would not say so. Only rolling back to a
    // savepoint set before the failure makes it whole again.
    bool failedInTransaction_ = false;
    // The failure with which the server rolled the open transaction back.
    std::optional<Failure> lostTransaction_;
    // On a server: the tables the open transaction holds locked against other writers, those
    // it was asked to lock, and those the last transaction was asked to lock, which the next one
    // locks from its start (the next batch most likely writes them again).
    QStringList lockedTables_;
    QStringList askedTables_;
    QStringList tablesToLockAtStart_;
    // The tables the last committed transaction was asked to lock: those it wrote.
    QStringList committedTables_;
    QStringList writeTables_;
    // The select that ran last: under the strict rule the only one that can still hold a result.
    std::weak_ptr<Selection> lastSelection_;
    bool reading_ = false;
    // A commit's housekeeping is still to be done.
    bool tidyUpDue_ = false;
    QHash<QString, std::shared_ptr<const ColumnSet>> columns_;
    QHash<QString, std::shared_ptr<const ColumnSet>> columnsAsNamed_;
    // By table (case folded), the kind of value of each column, in the order of its names.
    QHash<QString, QList<QMetaType>> columnTypes_;
    // Prepared selects, by statement text with their literals made placeholders.
    QHash<QString, std::shared_ptr<Selection>> selections_;
    // Prepared inserts and transaction commands, by statement text: each line repeats the
    // same few.
    QHash<QString, std::shared_ptr<Statement>> prepared_;
    // A command the backend lets wait (PostgreSQL's release of a unit's savepoint), not yet
    // sent.
    QString deferredControl_;
    // The statement through which SQL Server's transaction commands go unprepared.
    std::shared_ptr<Statement> directStatement_;
    // SQLite's own handle of an embedded database, which the statements use directly.
    ::sqlite3* sqlite_ = nullptr;
    std::unique_ptr<DatabaseBackend> backend_;
    std::shared_ptr<Statement> preparedStatement(const QString& text, FailureNumber refusal,
                                                 const QString& sql);
};

} // namespace morv
