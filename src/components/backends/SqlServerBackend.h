#pragma once

#include "DatabaseBackend.h"

namespace morv {

// SQL Server, through its ODBC drivers or FreeTDS. The program's texts are written in its
// words and go as they are. Its transactions and savepoints are statements of their own, a
// deadlock makes the run the victim rather than one of Orb's users, the tables a batch writes
// are locked one by one in one order with locks readers share, the run's lock is an
// application lock of its session, a set's rows go as one JSON document from SQL Server 2016 on
// and as lists of values before, every text compared as varchar. A deadlock's victim (1205) has
// lost its whole transaction; a lock waited for in vain (1222) only the statement.
class SqlServerBackend : public DatabaseBackend {
public:
    static QString rewrite(const QString& sql) { return sql; }

    SqlDialect dialect() const override { return SqlDialect::SqlServer; }
    QString inDialect(const QString& sql) override { return sql; }
    // Compared as the column's own type: a text bound as nvarchar would compare as nvarchar
    // and scan the index instead of seeking.
    QString textParameter(int width) const override;
    QString quotedName(const QString& name) const override;
    // 2,100 parameters, a few of them the driver's own.
    int parameterLimit() const override { return 2000; }
    QString withinOneSecond(const QString& a, const QString& b) const override;
    QString lockWaitSetting(int ms) const override;

    void beginTransaction(DbConnection& connection) override;
    void commitTransaction(DbConnection& connection) override;
    void rollbackTransaction(DbConnection& connection) override;
    void rollbackOnClose(QSqlDatabase& db) noexcept override;
    QString savepointCommand(const QString& name) const override;
    QString rollbackToSavepointCommand(const QString& name) const override;
    // SQL Server has no release; its savepoints end with the transaction.
    void releaseSavepoint(DbConnection&, const QString&) override {}
    QStringList tableLocks(const QStringList& tables) const override;
    std::optional<ApplicationLock> applicationLock() const override;
    void classifyFailure(Failure& failure, const QString& nativeCode,
                         const QString& sqlState) const override;

    // SqlServerRows.cpp
    void writeRows(DbConnection& connection, std::span<RowInserts* const> inserts) override;

    // SqlServerCatalogue.cpp
    CatalogueQuery tableColumns() const override;
    CatalogueQuery foreignKeys() const override;
    std::optional<CatalogueQuery>
    selfNumberedColumns(const QList<std::pair<QString, QString>>& columns) const override;
    CatalogueQuery columnTypes() const override;
    ColumnLimits columnLimits(const QString& type, const QVariant& width,
                              const QString& collation) const override;

    // SqlServerCheck.cpp: what the check of a database asks. Row counts come from the
    // catalogue, which waits for no other client's locks.
    CatalogueQuery serverIdentity() const override;
    SetRowForm setRowForm(DbConnection& connection) override;
    CatalogueQuery rowCounts(const QStringList& tables) const override;
    CatalogueQuery textComparison(const QList<std::pair<QString, QString>>& columns) const override;
    CatalogueQuery triggers(const QStringList& tables) const override;
    CatalogueQuery checkConstraints(const QStringList& tables) const override;
    CatalogueQuery requiredColumns(const QStringList& tables) const override;
    std::optional<CatalogueQuery>
    tableRights(const QList<std::pair<QString, QString>>& rights) const override;
    std::optional<CatalogueQuery> applicationLockRight() const override;

    // From this compatibility level on, a set's rows go as JSON documents.
    static constexpr int jsonLevel = 130;

private:
    // The database's compatibility level, asked until the server has told it; none where it
    // cannot say.
    std::optional<int> compatibilityLevel(DbConnection& connection) noexcept;

    // The connection's settings for a run are made.
    bool connectionPrepared_ = false;
    // Whether a set's rows may go as one JSON document a statement reads with OPENJSON: a SQL
    // Server from 2016 on, and a database at that compatibility level. Known once the first
    // transaction has begun.
    bool readsJsonDocuments_ = false;
    // The level once the server has told it: the check and a run on the same connection ask
    // for it.
    std::optional<int> compatibilityLevel_;
};

} // namespace morv
