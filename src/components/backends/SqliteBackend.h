#pragma once

#include "DatabaseBackend.h"

namespace morv {

// SQLite's rules, whatever reaches the file: SQLite's ODBC driver as here, or Qt's own driver
// (EmbeddedBackend). One write lock covers the whole file, the rows of a set go as lists of
// values, and the catalogue is read from sqlite_master and its pragmas. Behind ODBC the
// driver's own calls begin and end the transactions, and the run takes no lock of its own: the
// database has no place for one, and its own locking keeps every line whole.
class SqliteBackend : public DatabaseBackend {
public:
    // "SELECT TOP n" as "… LIMIT n"; square-bracket names SQLite reads as they are.
    static QString rewrite(const QString& sql);

    SqlDialect dialect() const override { return SqlDialect::Sqlite; }
    QString inDialect(const QString& sql) override { return rewrite(sql); }
    // 999, what every build takes.
    int parameterLimit() const override { return 999; }
    int insertRowLimit() const override { return 100000; }
    QString withinOneSecond(const QString& a, const QString& b) const override;
    bool hasRowids() const override { return true; }
    // Behind ODBC a date is bound as the text SQLite stores.
    bool bindsDatesAsText() const override { return true; }
    bool locksWholeDatabase() const override { return true; }

    void writeRows(DbConnection& connection, std::span<RowInserts* const> inserts) override;
    QString textTable(qsizetype rows, bool withPlaces, int width) const override;

    CatalogueQuery tableColumns() const override;
    CatalogueQuery foreignKeys() const override;
    CatalogueQuery columnTypes() const override;
    // Texts of the declared width (a varchar(60)), or of the width a CHECK on length() sets;
    // SQLite itself holds any text in any column.
    ColumnLimits columnLimits(const QString& type, const QVariant& width,
                              const QString& collation) const override;
    // SQLite numbers no column the program numbers.
    std::optional<CatalogueQuery>
    selfNumberedColumns(const QList<std::pair<QString, QString>>&) const override
    {
        return std::nullopt;
    }

    // SqliteCheck.cpp, what the check of a database asks. SQLite keeps a table's collations and
    // checks only in the text of its CREATE TABLE, and no rights at all: whoever may write the file
    // may write every table.
    CatalogueQuery serverIdentity() const override;
    CatalogueQuery textComparison(const QList<std::pair<QString, QString>>& columns) const override;
    CatalogueQuery triggers(const QStringList& tables) const override;
    CatalogueQuery checkConstraints(const QStringList& tables) const override;
    CatalogueQuery requiredColumns(const QStringList& tables) const override;
    QString betweenSlashes(const QString& column) const override;
};

} // namespace morv
