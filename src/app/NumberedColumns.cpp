#include "NumberedColumns.h"

#include "DbConnection.h"
#include "Failure.h"
#include "Statement.h"

#include <QStringList>
#include <utility>

namespace morv {

namespace {

const std::pair<const char*, const char*> numberedColumns[] = {
    {"Adress", "AdreAddrId"},
    {"Adress", "RecordID"},
    {"Ansprechpartner", "RecordID"},
    {"AddrFreiFelder", "RecordID"},
    {"AddrToComp", "RecordID"},
    {"Banks", "RecordID"},
    {"Fahrzeuge", "FahrFahrzeugID"},
    {"Fahrzeuge", "RecordID"},
    {"Fahrzeuge_und_Personen", "RecordID"},
    {"Kilometerstand", "RecordID"},
    {"Fahr_Freifelder", "RecordID"},
};

const QString numberedByServerText =
    QStringLiteral("Die Datenbank vergibt die Nummern in %1 selbst (Identität oder Sequenz); "
                   "MorvToOrb vergibt sie selbst und kann in diese Datenbank nicht konvertieren");

// The columns as a table v (t, c), names as the server keeps them.
QString columnList(bool lowerCase)
{
    QStringList rows;
    for (const auto& [table, column] : numberedColumns) {
        const QString t = QString::fromLatin1(table);
        const QString c = QString::fromLatin1(column);
        rows << QStringLiteral("('%1', '%2')")
                    .arg(lowerCase ? t.toLower() : t, lowerCase ? c.toLower() : c);
    }
    return QStringLiteral("(VALUES %1) AS v (t, c)").arg(rows.join(QStringLiteral(", ")));
}

QString numberedByServerQuery(SqlDialect dialect)
{
    if (dialect == SqlDialect::SqlServer) {
        return QStringLiteral("SELECT v.t, v.c FROM %1 WHERE COLUMNPROPERTY(OBJECT_ID(v.t), v.c, "
                              "'IsIdentity') = 1")
            .arg(columnList(false));
    }
    // An identity column, or one whose default draws from a sequence (serial).
    return QStringLiteral("SELECT v.t, v.c FROM %1 JOIN pg_attribute a ON a.attrelid = "
                          "to_regclass(v.t) AND a.attname = v.c LEFT JOIN pg_attrdef d ON "
                          "d.adrelid = a.attrelid AND d.adnum = a.attnum WHERE a.attidentity "
                          "<> '' OR pg_get_expr(d.adbin, d.adrelid) LIKE '%nextval(%'")
        .arg(columnList(true));
}

} // namespace

void checkColumnsNumberedByProgram(DbConnection& connection)
{
    if (connection.dialect() == SqlDialect::Sqlite)
        return;
    QStringList found;
    const auto rows = connection.select(numberedByServerQuery(connection.dialect()), {});
    Statement& q = *rows->statement;
    while (q.next()) {
        // Named as the program spells them.
        const QString table = q.value(0).toString();
        const QString column = q.value(1).toString();
        for (const auto& [t, c] : numberedColumns) {
            if (table.compare(QLatin1String(t), Qt::CaseInsensitive) == 0 &&
                column.compare(QLatin1String(c), Qt::CaseInsensitive) == 0)
                found << QStringLiteral("%1.%2").arg(QLatin1String(t), QLatin1String(c));
        }
    }
    q.finish();
    if (!found.isEmpty()) {
        found.sort();
        throw Failure(FailureNumber::UpdateRefused,
                      numberedByServerText.arg(found.join(QStringLiteral(", "))));
    }
}

} // namespace morv
