// What PostgreSQL's catalogue is asked, in the connection's current schema.
#include "PostgresBackend.h"

#include <utility>

namespace morv {

CatalogueQuery PostgresBackend::tableColumns() const
{
    return {QStringLiteral(
                "SELECT r.relname, a.attname, 0 FROM pg_class r JOIN pg_namespace n ON n.oid = "
                "r.relnamespace JOIN pg_attribute a ON a.attrelid = r.oid WHERE r.relkind::text "
                "IN (?, ?) AND n.nspname = current_schema() AND a.attnum > 0 AND NOT "
                "a.attisdropped ORDER BY r.relname, a.attnum"),
            {QStringLiteral("r"), QStringLiteral("p")}};
}

CatalogueQuery PostgresBackend::foreignKeys() const
{
    return {QStringLiteral(
                "SELECT r.relname, c.conname, a.attname, f.relname, fa.attname, k.n FROM "
                "pg_constraint c JOIN pg_class r ON r.oid = c.conrelid JOIN pg_namespace n ON "
                "n.oid = r.relnamespace JOIN pg_class f ON f.oid = c.confrelid "
                "CROSS JOIN LATERAL unnest(c.conkey, c.confkey) WITH ORDINALITY AS k(col, fcol, "
                "n) JOIN pg_attribute a ON a.attrelid = c.conrelid AND a.attnum = k.col "
                "JOIN pg_attribute fa ON fa.attrelid = c.confrelid AND fa.attnum = k.fcol "
                "WHERE c.contype::text = ? AND n.nspname = current_schema() ORDER BY r.relname, "
                "c.conname, k.n"),
            {QStringLiteral("f")}};
}

std::optional<CatalogueQuery>
PostgresBackend::selfNumberedColumns(const QList<std::pair<QString, QString>>& columns) const
{
    // An identity column, or one whose default draws from a sequence (serial); the names as
    // the catalogue keeps the unquoted ones, in lower case.
    return CatalogueQuery{
        QStringLiteral("SELECT v.t, v.c FROM %1 JOIN pg_attribute a ON a.attrelid = "
                       "to_regclass(v.t) AND a.attname = v.c LEFT JOIN pg_attrdef d ON "
                       "d.adrelid = a.attrelid AND d.adnum = a.attnum WHERE a.attidentity "
                       "<> '' OR pg_get_expr(d.adbin, d.adrelid) LIKE '%nextval(%'")
            .arg(namesTable(columns, true)),
        {}};
}

CatalogueQuery PostgresBackend::columnTypes() const
{
    return {QStringLiteral("SELECT table_name, column_name, data_type, character_maximum_length, "
                           "collation_name FROM information_schema.columns WHERE table_schema = "
                           "current_schema() AND ordinal_position > ? ORDER BY table_name, "
                           "ordinal_position"),
            {0}};
}

ColumnLimits PostgresBackend::columnLimits(const QString& type, const QVariant& width,
                                           const QString&) const
{
    // varchar(n) counts characters; no text holds a NUL. A timestamp reaches far beyond any
    // date of an export.
    if (type == QLatin1String("character varying") || type == QLatin1String("character") ||
        type == QLatin1String("text"))
        return ColumnLimits::text(type, declaredWidth(width), TextMeasure::Characters, true);
    for (const auto& [name, bytes] :
         {std::pair{"smallint", 2}, std::pair{"integer", 4}, std::pair{"bigint", 8}}) {
        if (type == QLatin1String(name))
            return ColumnLimits::signedNumber(type, bytes);
    }
    return ColumnLimits::other(type);
}

} // namespace morv
