#include "TextLookups.h"

#include "DbConnection.h"
#include "SetStatements.h"
#include "Statement.h"

namespace morv {

namespace {

// Wide enough for any marker; a varchar placeholder keeps SQL Server's lookups seeks.
constexpr int textWidth = 8000;

// The texts as a table v with the column m, and i, each text's place, where asked for.
QString valuesTable(const DbConnection& connection, qsizetype rows, bool withPlaces)
{
    return connection.backend().textTable(rows, withPlaces, textWidth);
}

QVariantList listOf(const QStringList& texts)
{
    QVariantList values;
    values.reserve(texts.size());
    for (const QString& text : texts)
        values.append(text);
    return values;
}

} // namespace

QHash<QString, QVariant> lowestKeysHolding(DbConnection& connection, const QString& table,
                                           const QString& column, const QString& keyColumn,
                                           const QStringList& texts)
{
    QHash<QString, QVariant> keys;
    // Not grouped by the texts: the server's comparison would take two texts in other case for
    // one and give back only one of them. Each row comes back with the text as sent.
    selectForLists(
        connection, {}, listOf(texts), false,
        [&](qsizetype n) {
            return QStringLiteral("SELECT v.m, t.%4 FROM %1 JOIN %2 t ON t.%3 = v.m")
                .arg(valuesTable(connection, n, false), table, column, keyColumn);
        },
        [&keys](const Statement& row) {
            // Each value read makes a text of its own: the marker is read once.
            const QVariant key = row.value(1);
            QString text = row.value(0).toString();
            auto known = keys.find(text);
            if (known == keys.end())
                keys.insert(std::move(text), key);
            else if (key.toLongLong() < known.value().toLongLong())
                known.value() = key;
        });
    return keys;
}

std::optional<QList<qsizetype>> firstEqualTexts(DbConnection& connection, const QString& table,
                                                const QString& column, const QStringList& texts)
{
    QList<qsizetype> first(texts.size());
    for (qsizetype i = 0; i < first.size(); ++i)
        first[i] = i;
    if (texts.size() < 2)
        return first;
    // The texts take the column's comparison from the column they are united with, which
    // gives none of its rows; the texts of one partition are equal.
    const bool asked = selectForLists(
        connection, {}, listOf(texts), true,
        [&](qsizetype n) {
            // As one array, only the texts an earlier one equals come back: in most sets none.
            const bool asArray = n == wholeListAsArray;
            const QString places =
                QStringLiteral("SELECT u.i, MIN(u.i) OVER (PARTITION BY u.m)%4 FROM (SELECT %2 "
                               "AS m, -1 AS i FROM %1 WHERE 1 = 0 UNION ALL SELECT v.m, v.i "
                               "FROM %3) u")
                    .arg(table, column, valuesTable(connection, n, true),
                         asArray ? QStringLiteral(" AS f") : QString());
            return asArray ? QStringLiteral("SELECT w.i, w.f FROM (") + places +
                                 QStringLiteral(") w WHERE w.f <> w.i")
                           : places;
        },
        [&first](const Statement& row) {
            // Places beyond the texts are the list filled up with the last text.
            const qsizetype at = row.value(0).toLongLong();
            if (at >= 0 && at < first.size())
                first[at] = row.value(1).toLongLong();
        });
    if (!asked)
        return std::nullopt;
    return first;
}

} // namespace morv
