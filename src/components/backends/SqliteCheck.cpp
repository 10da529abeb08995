// What SQLite is asked before a first run: its catalogue is sqlite_master, the text of each
// CREATE statement, and the pragmas.
#include "SqliteBackend.h"

namespace morv {

namespace {

// SQLite takes no column names after a VALUES list's alias.
QString tablesList(const QStringList& tables)
{
    QStringList rows;
    for (const QString& table : tables)
        rows << QStringLiteral("('%1')").arg(table.toLower());
    return QStringLiteral("(SELECT column1 FROM (VALUES %1))").arg(rows.join(QStringLiteral(", ")));
}

QString columnsTable(const QList<std::pair<QString, QString>>& columns)
{
    QStringList rows;
    for (const auto& [table, column] : columns)
        rows << QStringLiteral("('%1', '%2')").arg(table, column);
    return QStringLiteral("(SELECT column1 AS t, column2 AS c FROM (VALUES %1)) AS v")
        .arg(rows.join(QStringLiteral(", ")));
}

// A table's CREATE statement in lower case with a blank for every line end, tab, bracket and
// quote, so that a column's definition begins at " name ".
const QString spacedDefinition = QStringLiteral(
    "' ' || replace(replace(replace(replace(replace(replace(replace(lower(sql), char(10), ' '), "
    "char(13), ' '), char(9), ' '), '(', ' '), '\"', ' '), '[', ' '), ']', ' ') || ' '");

} // namespace

CatalogueQuery SqliteBackend::serverIdentity() const
{
    return {QStringLiteral("SELECT 'SQLite', sqlite_version(), '', '', ''"), {}};
}

CatalogueQuery
SqliteBackend::textComparison(const QList<std::pair<QString, QString>>& columns) const
{
    // The collation a column declares stands in its definition, which ends at the first comma
    // (a CHECK of its own may hold one, after the COLLATE); a column that holds no text has none.
    return {QStringLiteral(
                "SELECT t, c, CASE WHEN x = 0 THEN NULL WHEN d LIKE '% collate nocase%' THEN "
                "'NOCASE' WHEN d LIKE '% collate rtrim%' THEN 'RTRIM' ELSE 'BINARY' END, CASE "
                "WHEN x = 0 THEN NULL WHEN d LIKE '% collate nocase%' THEN 1 ELSE 0 END FROM "
                "(SELECT t, c, x, substr(r, 1, instr(r || ',', ',') - 1) AS d FROM (SELECT v.t AS "
                "t, v.c AS c, (upper(i.type) LIKE '%CHAR%' OR upper(i.type) LIKE '%CLOB%' OR "
                "upper(i.type) LIKE '%TEXT%') AS x, substr(m.s, instr(m.s, ' ' || "
                "lower(i.name) || ' ') + 1) AS r FROM %1 JOIN (SELECT name, %2 AS s FROM "
                "sqlite_master WHERE type = 'table') m ON lower(m.name) = lower(v.t) JOIN "
                "pragma_table_info(m.name) i ON lower(i.name) = lower(v.c)))")
                .arg(columnsTable(columns), spacedDefinition),
            {}};
}

CatalogueQuery SqliteBackend::triggers(const QStringList& tables) const
{
    // SQLite fires every trigger once for each row.
    return {QStringLiteral("SELECT tbl_name, name, 1, 1 FROM sqlite_master WHERE type = "
                           "'trigger' AND lower(tbl_name) IN %1 ORDER BY 1, 2")
                .arg(tablesList(tables)),
            {}};
}

CatalogueQuery SqliteBackend::checkConstraints(const QStringList& tables) const
{
    // Each " CHECK (" of a table's CREATE statement, one row each; they have no names.
    return {QStringLiteral("WITH RECURSIVE k (t, r, n) AS (SELECT name, replace(upper(sql), "
                           "'CHECK(', 'CHECK ('), 0 FROM sqlite_master WHERE type = 'table' AND "
                           "lower(name) IN %1 UNION ALL SELECT t, substr(r, instr(r, ' CHECK (') "
                           "+ 8), n + 1 FROM k WHERE instr(r, ' CHECK (') > 0) SELECT t, '' FROM "
                           "k WHERE n > 0 ORDER BY 1")
                .arg(tablesList(tables)),
            {}};
}

CatalogueQuery SqliteBackend::requiredColumns(const QStringList& tables) const
{
    // An INTEGER PRIMARY KEY is the rowid, which SQLite fills in itself.
    return {QStringLiteral("SELECT m.name, c.name FROM sqlite_master m, pragma_table_info(m.name) "
                           "c WHERE m.type = 'table' AND lower(m.name) IN %1 AND c.\"notnull\" <> "
                           "0 AND c.dflt_value IS NULL AND NOT (c.pk = 1 AND upper(c.type) = "
                           "'INTEGER') ORDER BY m.name, c.cid")
                .arg(tablesList(tables)),
            {}};
}

QString SqliteBackend::betweenSlashes(const QString& column) const
{
    return QStringLiteral("substr(%1, 1, 1) = '/' AND substr(%1, -1) = '/'").arg(column);
}

} // namespace morv
