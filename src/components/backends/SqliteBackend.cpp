#include "SqliteBackend.h"

#include "SetStatements.h"

namespace morv {

namespace {

// SQLite keeps no journal of its own for the rows of one statement when it may leave the rows
// before a refused one: the set's savepoint takes back all of them. The rows left empty to fill
// a statement up are left out.
QString paddedInsert(const RowInserts& insert, qsizetype rows)
{
    return QLatin1String("INSERT OR FAIL INTO [") + insert.table() + QLatin1String("] (") +
           insert.columnList() + QLatin1String(") SELECT * FROM (VALUES ") +
           insert.valueRows(rows) + QLatin1String(") WHERE column1 IS NOT NULL");
}

} // namespace

QString SqliteBackend::rewrite(const QString& sql)
{
    return topAsLimit(sql);
}

QString SqliteBackend::withinOneSecond(const QString& a, const QString& b) const
{
    // Dates are texts there: their distance in whole milliseconds.
    return QStringLiteral("abs(round((julianday(%1) - julianday(%2)) * 86400000)) <= 1000")
        .arg(a, b);
}

void SqliteBackend::writeRows(DbConnection& connection, std::span<RowInserts* const> inserts)
{
    // All rows of a set in one statement: a second statement on the same table within one
    // savepoint costs SQLite a walk through the savepoint's whole journal.
    for (RowInserts* insert : inserts)
        insert->writeAsValueLists(connection, RowInserts::Shape::Padded, paddedInsert);
}

QString SqliteBackend::textTable(qsizetype rows, bool withPlaces, int width) const
{
    // SQLite names the columns of a VALUES list itself and takes no names after its alias.
    return QStringLiteral("(SELECT column1 AS m%1 FROM (VALUES %2)) AS v")
        .arg(withPlaces ? QStringLiteral(", column2 AS i") : QString(),
             valueRows(rows, withPlaces, textParameter(width)));
}

CatalogueQuery SqliteBackend::tableColumns() const
{
    return {QStringLiteral("SELECT m.name, c.name, c.pk FROM sqlite_master m, "
                           "pragma_table_info(m.name) c WHERE m.type = ? ORDER BY m.name, c.cid"),
            {QStringLiteral("table")}};
}

CatalogueQuery SqliteBackend::foreignKeys() const
{
    return {QStringLiteral("SELECT m.name, f.id, f.\"from\", f.\"table\", f.\"to\", f.seq FROM "
                           "sqlite_master m, pragma_foreign_key_list(m.name) f WHERE m.type = ? "
                           "ORDER BY m.name, f.id, f.seq"),
            {QStringLiteral("table")}};
}

CatalogueQuery SqliteBackend::columnTypes() const
{
    // The width of the declared type ("varchar(60)"), or of a CHECK (length(c) <= 60) in the
    // table's definition, whichever is less: the CHECK is what refuses a text here. SQLite
    // reads a number's digits from the start of a text and stops at the first that is none.
    return {QStringLiteral(
                "SELECT t, c, ty, min(coalesce(d, k), coalesce(k, d)), NULL FROM (SELECT m.name "
                "AS t, p.name AS c, p.type AS ty, p.cid AS n, CASE WHEN instr(p.type, '(') > 0 "
                "THEN CAST(substr(p.type, instr(p.type, '(') + 1) AS INTEGER) END AS d, CASE "
                "WHEN instr(lower(m.sql), 'length(' || lower(p.name) || ') <= ') > 0 THEN "
                "CAST(substr(m.sql, instr(lower(m.sql), 'length(' || lower(p.name) || ') <= ') "
                "+ length(p.name) + 12) AS INTEGER) END AS k FROM sqlite_master m, "
                "pragma_table_info(m.name) p WHERE m.type = ?) ORDER BY t, n"),
            {QStringLiteral("table")}};
}

ColumnLimits SqliteBackend::columnLimits(const QString& type, const QVariant& width,
                                         const QString&) const
{
    // A column holds texts by SQLite's rules of affinity where its type names them.
    const QString upper = type.toUpper();
    const bool text = upper.contains(QLatin1String("CHAR")) ||
                      upper.contains(QLatin1String("CLOB")) ||
                      upper.contains(QLatin1String("TEXT"));
    if (!text)
        return ColumnLimits::other(type);
    return ColumnLimits::text(type, declaredWidth(width), TextMeasure::SqliteLength);
}

} // namespace morv
