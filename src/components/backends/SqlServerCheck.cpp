// What SQL Server is asked before a first run, in the login's default schema.
#include "SqlServerBackend.h"

namespace morv {

CatalogueQuery SqlServerBackend::serverIdentity() const
{
    return {QStringLiteral("SELECT 'SQL Server', CAST(SERVERPROPERTY('ProductVersion') AS "
                           "nvarchar(128)), CAST(SERVERPROPERTY('Edition') AS nvarchar(128)), "
                           "DB_NAME(), SUSER_SNAME()"),
            {}};
}

SetRowForm SqlServerBackend::setRowForm(DbConnection& connection)
{
    const std::optional<int> level = compatibilityLevel(connection);
    return {level.value_or(0) >= jsonLevel ? SetRowForm::Rows::JsonDocuments
                                           : SetRowForm::Rows::ValueLists,
            level, jsonLevel};
}

CatalogueQuery SqlServerBackend::rowCounts(const QStringList& tables) const
{
    // The rows of the heap or the clustered index; no table's rows are read.
    return {QStringLiteral("SELECT v.t, (SELECT SUM(p.rows) FROM sys.partitions p WHERE "
                           "p.object_id = OBJECT_ID(v.t) AND p.index_id < 2) FROM %1")
                .arg(tablesTable(tables, false)),
            {}};
}

CatalogueQuery
SqlServerBackend::textComparison(const QList<std::pair<QString, QString>>& columns) const
{
    // Bit 0 of a collation's comparison style: case is ignored.
    return {QStringLiteral(
                "SELECT v.t, v.c, c.collation_name, "
                "CAST(COLLATIONPROPERTY(c.collation_name, 'ComparisonStyle') AS int) & 1 "
                "FROM %1 JOIN sys.columns c ON c.object_id = OBJECT_ID(v.t) AND c.name = v.c")
                .arg(namesTable(columns, false)),
            {}};
}

CatalogueQuery SqlServerBackend::triggers(const QStringList& tables) const
{
    // SQL Server fires a trigger once for each statement, with all its rows in "inserted".
    return {QStringLiteral("SELECT v.t, g.name, 0, CASE WHEN g.is_disabled = 1 THEN 0 ELSE 1 END "
                           "FROM %1 JOIN sys.triggers g ON g.parent_id = OBJECT_ID(v.t) ORDER BY "
                           "1, 2")
                .arg(tablesTable(tables, false)),
            {}};
}

CatalogueQuery SqlServerBackend::checkConstraints(const QStringList& tables) const
{
    return {QStringLiteral("SELECT v.t, k.name FROM %1 JOIN sys.check_constraints k ON "
                           "k.parent_object_id = OBJECT_ID(v.t) ORDER BY 1, 2")
                .arg(tablesTable(tables, false)),
            {}};
}

CatalogueQuery SqlServerBackend::requiredColumns(const QStringList& tables) const
{
    // A timestamp (rowversion, type 189) the server fills in itself.
    return {QStringLiteral("SELECT v.t, c.name FROM %1 JOIN sys.columns c ON c.object_id = "
                           "OBJECT_ID(v.t) WHERE c.is_nullable = 0 AND c.default_object_id = 0 "
                           "AND c.is_identity = 0 AND c.is_computed = 0 AND c.system_type_id <> "
                           "189 ORDER BY 1, c.column_id")
                .arg(tablesTable(tables, false)),
            {}};
}

std::optional<CatalogueQuery>
SqlServerBackend::tableRights(const QList<std::pair<QString, QString>>& rights) const
{
    QStringList rows;
    for (const auto& [table, right] : rights)
        rows << QStringLiteral("('%1', '%2')").arg(table, right);
    return CatalogueQuery{QStringLiteral("SELECT v.t, v.r, HAS_PERMS_BY_NAME(v.t, 'OBJECT', v.r) "
                                         "FROM (VALUES %1) AS v (t, r)")
                              .arg(rows.join(QStringLiteral(", "))),
                          {}};
}

std::optional<CatalogueQuery> SqlServerBackend::applicationLockRight() const
{
    return CatalogueQuery{
        QStringLiteral("SELECT HAS_PERMS_BY_NAME('sys.sp_getapplock', 'OBJECT', 'EXECUTE')"), {}};
}

} // namespace morv
