#include "NumberedColumns.h"

#include "DbConnection.h"
#include "Failure.h"
#include "Statement.h"

#include <QStringList>
#include <optional>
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

QList<std::pair<QString, QString>> columnNames()
{
    QList<std::pair<QString, QString>> names;
    for (const auto& [table, column] : numberedColumns)
        names.append({QString::fromLatin1(table), QString::fromLatin1(column)});
    return names;
}

} // namespace

void checkColumnsNumberedByProgram(DbConnection& connection)
{
    const std::optional<CatalogueQuery> query =
        connection.backend().selfNumberedColumns(columnNames());
    if (!query)
        return;
    QStringList found;
    const auto rows = connection.select(query->sql, query->parameters);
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
