#pragma once

#include "ColumnLimits.h"
#include "SqlDialect.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <span>
#include <utility>

class QSqlDatabase;
struct sqlite3;

namespace morv {

class DbConnection;
class Failure;
class RowInserts;
class Statement;

// A statement of the catalogue and the values for its placeholders.
struct CatalogueQuery {
    QString sql;
    QVariantList parameters;
};

// How the rows of a set travel to this database, and what decides it.
struct SetRowForm {
    enum class Rows {
        ValueLists,    // INSERT … VALUES (…), (…)
        ColumnArrays,  // one array per column, read with unnest
        JsonDocuments, // one JSON document per table, read with OPENJSON
    };
    Rows rows = Rows::ValueLists;
    // The database's compatibility level, where it decides the form; none elsewhere, or when
    // the database did not say.
    std::optional<int> compatibilityLevel;
    // The level from which the rows go as JSON documents.
    std::optional<int> levelForJson;
};

// The statements of an application lock held by the run's own session.
struct ApplicationLock {
    QString take; // answers 1 when the lock is granted
    QString release;
    QVariant resource;
};

// The rules of one database, as Qt's SQL module has one driver per database: how the program's
// statements (written in SQL Server's words) read there, how its transactions, savepoints and
// locks go, the run's lock, what is tidied up after a commit, the forms in which a set's rows
// and lookups travel, its catalogue, and what its failures mean. The connection keeps the
// statements, the prepared caches and the transaction's bookkeeping, and asks its backend.
//
// Which engine runs the statements is the connection's own: SQLite in this process, or a driver.
// A backend follows its database's rules on either, so that the SQL Server rules can be run on
// the embedded engine in a test.
class DatabaseBackend {
public:
    virtual ~DatabaseBackend() = default;

    // The backend for a database of the dialect. embedded: reached through Qt's own SQLite
    // driver, with SQLite's handle (null where the driver gives none); else through ODBC.
    static std::unique_ptr<DatabaseBackend> create(SqlDialect dialect, bool embedded,
                                                   ::sqlite3* handle);
    // The database an open ODBC connection reaches: the driver names the engine behind it
    // (SQL_DBMS_NAME); the SQLite ODBC driver names none Qt knows, so that engine is asked. An
    // engine that neither names nor answers gets SQL Server's words, and no session settings.
    struct DriverDatabase {
        SqlDialect dialect;
        bool namedByDriver;
    };
    static DriverDatabase databaseBehindDriver(const QSqlDatabase& db);

    virtual SqlDialect dialect() const = 0;

    // --- Statement texts
    // The program's text as this database reads it.
    virtual QString inDialect(const QString& sql) = 0;
    // A placeholder for a text compared with a varchar column of the given width.
    virtual QString textParameter(int width) const;
    // A name as the catalogue spells it, quoted for a statement, whatever it holds (a reserved
    // word, blanks, quotes). The program's own names stay unquoted: PostgreSQL folds those to
    // lower case, as it did when the schema was made.
    virtual QString quotedName(const QString& name) const;
    // How many placeholders one statement may carry, and how many rows one INSERT … VALUES.
    virtual int parameterLimit() const = 0;
    virtual int insertRowLimit() const { return 1000; }
    // Whether the date and time columns a and b lie within a second of each other.
    virtual QString withinOneSecond(const QString& a, const QString& b) const = 0;
    // Whether every row has a number of the engine's own (SQLite's rowid) that a statement may
    // name, which keeps the rows in the order they were added.
    virtual bool hasRowids() const { return false; }
    // The session's setting that makes a lock another client holds waited for ms milliseconds;
    // empty where the engine has none of its own.
    virtual QString lockWaitSetting(int ms) const;

    // --- Values bound through a driver
    // Why a text cannot be stored as it is; empty when it can.
    virtual QString unstorableText(const QString& text) const;
    // Whether a valid date or time goes to the driver as the engine's stored text.
    virtual bool bindsDatesAsText() const { return false; }

    // --- Transactions
    // By default the driver's own calls begin, commit and roll back.
    virtual void beginTransaction(DbConnection& connection);
    virtual void commitTransaction(DbConnection& connection);
    virtual void rollbackTransaction(DbConnection& connection);
    // An unfinished transaction as the connection closes: never fails.
    virtual void rollbackOnClose(QSqlDatabase& db) noexcept;
    virtual QString savepointCommand(const QString& name) const;
    virtual QString rollbackToSavepointCommand(const QString& name) const;
    virtual void releaseSavepoint(DbConnection& connection, const QString& name);
    // A read snapshot shared by the lookups outside a write transaction; true once begun.
    virtual bool beginReading(DbConnection&) { return false; }
    virtual void endReading(DbConnection&) {}

    // --- Locks
    // Whether one write lock covers the whole database, taken with the transaction.
    virtual bool locksWholeDatabase() const { return false; }
    // A number that changes whenever a transaction is committed to the database, by this
    // connection or another, as this connection last saw it: at the start of its last
    // transaction or snapshot, and after its own commits. None where the engine does not say.
    virtual std::optional<quint64> dataVersion() const { return std::nullopt; }
    // The statements that lock the tables against other writers until the transaction ends,
    // readers let in; each table named as the program names it, or as quotedName gives it.
    virtual QStringList tableLocks(const QStringList& tables) const;
    // The run's lock where no lock file beside an embedded file stands for it.
    virtual std::optional<ApplicationLock> applicationLock() const { return std::nullopt; }

    // --- Housekeeping after a commit: nothing depends on it succeeding.
    // written: the tables the committed transaction wrote.
    virtual void tidyUpAfterCommit(DbConnection&, const QStringList& /*written*/) noexcept {}

    // --- Failures
    // Marks a failure of a statement with what it did beyond the statement and whether it lost
    // out to another client over locks, from the engine's codes: the native error number and
    // the SQLSTATE. Asked only where a driver stands between.
    virtual void classifyFailure(Failure&, const QString& /*nativeCode*/,
                                 const QString& /*sqlState*/) const
    {
    }

    // --- A set's rows and lookups
    // The rows of a set's tables, in their order.
    virtual void writeRows(DbConnection& connection, std::span<RowInserts* const> inserts) = 0;
    // Whether a statement over a list takes the whole list as one value, whatever its length.
    virtual bool takesListAsOneValue() const { return false; }
    // That value.
    virtual QVariant listValue(const QVariantList& values) const;
    // "IN (…)" over n placeholders of the form given, or over the whole list as one value.
    virtual QString inList(qsizetype n, const QString& placeholder,
                           const QVariantList& values) const;
    // A list of rows texts as a table v with the column m, and i, each text's place counted from
    // 0, where asked for; rows placeholders of a text of the width, or the whole list as one
    // value.
    virtual QString textTable(qsizetype rows, bool withPlaces, int width) const;

    // --- The catalogue: one question, one method.
    // The columns of every table of the connection's default schema: table, column, and the
    // column's place in the primary key where the catalogue says so (0 when none).
    virtual CatalogueQuery tableColumns() const = 0;
    // The declared foreign keys, one row per column pair: referencing table, the key's name or
    // number, its column, the referenced table and column (empty for the referenced table's
    // primary key where the catalogue leaves it out), and the pair's place in the key.
    virtual CatalogueQuery foreignKeys() const = 0;
    // Of the tables and columns named, those the database numbers itself (an identity, a
    // sequence): rows of table and column. None where the database numbers no column itself.
    virtual std::optional<CatalogueQuery>
    selfNumberedColumns(const QList<std::pair<QString, QString>>& columns) const = 0;
    // The declared type of every column of every table of the connection's default schema:
    // table, column, the type's name, its width in the database's own measure (NULL where the
    // type has none; -1 for SQL Server's max), its collation (NULL where none is named).
    virtual CatalogueQuery columnTypes() const = 0;
    // What a column of that type, width and collation takes, as this database measures and
    // limits it.
    virtual ColumnLimits columnLimits(const QString& type, const QVariant& width,
                                      const QString& collation) const = 0;

    // --- Before a first run: what the check of a database asks, changing nothing.
    // The server as it names itself, in one row: product, version, a further description (the
    // edition, the build), the database and the login; empty where the database has none.
    virtual CatalogueQuery serverIdentity() const = 0;
    // How a set's rows travel here: asked of the database where it decides.
    virtual SetRowForm setRowForm(DbConnection&) { return {}; }
    // The rows of each of the tables, in one statement: rows of table and count.
    virtual CatalogueQuery rowCounts(const QStringList& tables) const;
    // How the columns named compare texts: rows of table, column, the collation's name and 1
    // where it takes texts that differ only in case for the same (0 where it does not); the
    // last two empty for a column that holds no text.
    virtual CatalogueQuery
    textComparison(const QList<std::pair<QString, QString>>& columns) const = 0;
    // The triggers on the tables: rows of table, trigger, 1 where it fires once for each row
    // (0: once for each statement, however many rows it writes), 1 where it is enabled.
    virtual CatalogueQuery triggers(const QStringList& tables) const = 0;
    // The check constraints on the tables: rows of table and the constraint's name (empty
    // where it has none).
    virtual CatalogueQuery checkConstraints(const QStringList& tables) const = 0;
    // The columns of the tables a new row must be given a value for: no NULL, no default,
    // nothing the database fills in itself. Rows of table and column.
    virtual CatalogueQuery requiredColumns(const QStringList& tables) const = 0;
    // Whether the login holds each right on its table (SELECT, INSERT, DELETE, or the
    // tableLockRight): rows of table, right, and 1 or 0 (empty for a table that is not there).
    // None where the database keeps no rights per table.
    virtual std::optional<CatalogueQuery>
    tableRights(const QList<std::pair<QString, QString>>& rights) const;
    // The right the run's table locks need beyond SELECT and INSERT, as tableRights asks for it;
    // empty where they need none.
    virtual QString tableLockRight() const { return QString(); }
    // Whether the login may take the run's application lock: one row, 1 or 0. None where the
    // lock needs no right.
    virtual std::optional<CatalogueQuery> applicationLockRight() const { return std::nullopt; }
    // The condition that the text of the column begins and ends with a slash, as every import
    // marker does, in a form every collation takes (a nondeterministic one refuses LIKE).
    virtual QString betweenSlashes(const QString& column) const;

protected:
    // What a backend has its connection do.
    static void runControl(DbConnection& connection, const QString& sql);
    // A command that waits for the next command to travel with, or goes ahead of the next
    // statement.
    static void deferControl(DbConnection& connection, const QString& sql);
    static std::unique_ptr<Statement> makeStatement(const DbConnection& connection);
    // A statement of housekeeping, sent as it is; false when it failed.
    static bool runHousekeeping(DbConnection& connection, const QString& sql) noexcept;
    // The same for a query of housekeeping: its rows, each value as a text; none when it failed.
    static std::optional<QList<QStringList>> housekeepingRows(DbConnection& connection,
                                                              const QString& sql) noexcept;
    static void beforeHousekeeping(DbConnection& connection, const QString& sql) noexcept;
    static QSqlDatabase& database(DbConnection& connection);

    // The VALUES list "(VALUES (?), (?, 1) …) AS v (m, i)" of textTable, and its rows alone.
    static QString valueRows(qsizetype rows, bool withPlaces, const QString& placeholder);
    // The tables and columns as a table v (t, c), each name as given or in lower case.
    static QString namesTable(const QList<std::pair<QString, QString>>& columns, bool lowerCase);
    // The tables as a table v (t), each name as given or in lower case.
    static QString tablesTable(const QStringList& tables, bool lowerCase);
    // A width the catalogue gives: none where it gives none, or one below 1 (SQL Server's max).
    static std::optional<qint64> declaredWidth(const QVariant& width);
};

} // namespace morv
