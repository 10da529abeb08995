// What PostgreSQL is asked before a first run, in the connection's current schema. The
// program's names are unquoted in its statements, so the catalogue keeps them in lower case.
#include "PostgresBackend.h"

namespace morv {

CatalogueQuery PostgresBackend::serverIdentity() const
{
    // server_version says the build as well.
    return {QStringLiteral("SELECT 'PostgreSQL', current_setting('server_version'), '', "
                           "current_database(), current_user"),
            {}};
}

SetRowForm PostgresBackend::setRowForm(DbConnection&)
{
    return {SetRowForm::Rows::ColumnArrays, std::nullopt, std::nullopt};
}

CatalogueQuery
PostgresBackend::textComparison(const QList<std::pair<QString, QString>>& columns) const
{
    // A deterministic collation tells texts apart that differ in any way; only a
    // nondeterministic one (an ICU collation at a level below the third) takes "A" for "a".
    // The collation "default" is the database's own, named by its locale.
    return {QStringLiteral("SELECT v.t, v.c, CASE WHEN o.collname::text = 'default' THEN (SELECT "
                           "d.datcollate::text FROM pg_database d WHERE d.datname = "
                           "current_database()) ELSE o.collname::text END, CASE WHEN o.oid IS "
                           "NULL THEN NULL WHEN "
                           "o.collisdeterministic THEN 0 ELSE 1 END FROM %1 JOIN pg_attribute a "
                           "ON a.attrelid = to_regclass(v.t) AND a.attname = v.c LEFT JOIN "
                           "pg_collation o ON o.oid = a.attcollation")
                .arg(namesTable(columns, true)),
            {}};
}

CatalogueQuery PostgresBackend::triggers(const QStringList& tables) const
{
    // Bit 0 of tgtype: for each row. "D": disabled.
    return {QStringLiteral("SELECT v.t, g.tgname, CASE WHEN (g.tgtype & 1) <> 0 THEN 1 ELSE 0 "
                           "END, CASE WHEN g.tgenabled::text = 'D' THEN 0 ELSE 1 END FROM %1 JOIN "
                           "pg_trigger g ON g.tgrelid = to_regclass(v.t) WHERE NOT g.tgisinternal "
                           "ORDER BY 1, 2")
                .arg(tablesTable(tables, true)),
            {}};
}

CatalogueQuery PostgresBackend::checkConstraints(const QStringList& tables) const
{
    return {QStringLiteral("SELECT v.t, c.conname FROM %1 JOIN pg_constraint c ON c.conrelid = "
                           "to_regclass(v.t) WHERE c.contype::text = 'c' ORDER BY 1, 2")
                .arg(tablesTable(tables, true)),
            {}};
}

CatalogueQuery PostgresBackend::requiredColumns(const QStringList& tables) const
{
    return {QStringLiteral("SELECT v.t, a.attname FROM %1 JOIN pg_attribute a ON a.attrelid = "
                           "to_regclass(v.t) WHERE a.attnum > 0 AND NOT a.attisdropped AND "
                           "a.attnotnull AND NOT a.atthasdef AND a.attidentity::text = '' AND "
                           "a.attgenerated::text = '' ORDER BY 1, a.attnum")
                .arg(tablesTable(tables, true)),
            {}};
}

std::optional<CatalogueQuery>
PostgresBackend::tableRights(const QList<std::pair<QString, QString>>& rights) const
{
    // A list of rights asks whether the login holds any of them.
    QStringList rows;
    for (const auto& [table, right] : rights)
        rows << QStringLiteral("('%1', '%2')").arg(table.toLower(), right);
    return CatalogueQuery{
        QStringLiteral("SELECT v.t, v.r, CAST(has_table_privilege(to_regclass(v.t), v.r) AS int) "
                       "FROM (VALUES %1) AS v (t, r)")
            .arg(rows.join(QStringLiteral(", "))),
        {}};
}

QString PostgresBackend::tableLockRight() const
{
    // LOCK TABLE … IN SHARE ROW EXCLUSIVE MODE takes any of them.
    return QStringLiteral("UPDATE, DELETE, TRUNCATE");
}

} // namespace morv
