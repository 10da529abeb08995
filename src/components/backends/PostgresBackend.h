#pragma once

#include "DatabaseBackend.h"

#include <QHash>

namespace morv {

// PostgreSQL behind psqlODBC. Names in brackets lose them; the driver's own calls begin and end
// the transactions, a savepoint's release travels with the next command; the tables a batch
// writes are locked in one statement; after a commit the tables written are analysed as they
// grow and the plans discarded; a set's rows and lookups go as one array per column, or per
// list. Every failure leaves the transaction aborted until it is rolled back to a savepoint.
class PostgresBackend : public DatabaseBackend {
public:
    // Without square brackets, which PostgreSQL does not read, and "SELECT TOP n" as
    // "… LIMIT n".
    static QString rewrite(const QString& sql);

    SqlDialect dialect() const override { return SqlDialect::PostgreSql; }
    QString inDialect(const QString& sql) override;
    int parameterLimit() const override;
    QString withinOneSecond(const QString& a, const QString& b) const override;
    QString lockWaitSetting(int ms) const override;
    QString unstorableText(const QString& text) const override;

    void releaseSavepoint(DbConnection& connection, const QString& name) override;
    QStringList tableLocks(const QStringList& tables) const override;
    std::optional<ApplicationLock> applicationLock() const override;
    void tidyUpAfterCommit(DbConnection& connection, const QStringList& written) noexcept override;
    void classifyFailure(Failure& failure, const QString& nativeCode,
                         const QString& sqlState) const override;

    // PostgresRows.cpp
    void writeRows(DbConnection& connection, std::span<RowInserts* const> inserts) override;
    bool takesListAsOneValue() const override { return true; }
    QVariant listValue(const QVariantList& values) const override;
    QString inList(qsizetype n, const QString& placeholder,
                   const QVariantList& values) const override;
    QString textTable(qsizetype rows, bool withPlaces, int width) const override;

    // PostgresCatalogue.cpp
    CatalogueQuery tableColumns() const override;
    CatalogueQuery foreignKeys() const override;
    std::optional<CatalogueQuery>
    selfNumberedColumns(const QList<std::pair<QString, QString>>& columns) const override;
    CatalogueQuery columnTypes() const override;
    ColumnLimits columnLimits(const QString& type, const QVariant& width,
                              const QString& collation) const override;

    // PostgresCheck.cpp: what the check of a database asks. An advisory lock needs no right.
    CatalogueQuery serverIdentity() const override;
    SetRowForm setRowForm(DbConnection&) override;
    CatalogueQuery textComparison(const QList<std::pair<QString, QString>>& columns) const override;
    CatalogueQuery triggers(const QStringList& tables) const override;
    CatalogueQuery checkConstraints(const QStringList& tables) const override;
    CatalogueQuery requiredColumns(const QStringList& tables) const override;
    std::optional<CatalogueQuery>
    tableRights(const QList<std::pair<QString, QString>>& rights) const override;
    QString tableLockRight() const override;

private:
    void refreshStatistics(DbConnection& connection, const QStringList& written) noexcept;
    // The tables as ANALYZE names them, each with the columns of its indexes where known.
    QString analysed(DbConnection& connection, const QStringList& tables) noexcept;

    // The texts as PostgreSQL reads them, by the program's text.
    QHash<QString, QString> texts_;
    // Per table (case folded), the committed transactions that wrote it.
    QHash<QString, int> writingTransactions_;
    // Per table (case folded), the columns of its indexes, as ANALYZE takes their names.
    QHash<QString, QStringList> indexColumns_;
};

} // namespace morv
