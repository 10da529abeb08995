#include "StoredRows.h"

#include "DbConnection.h"
#include "ImportMarkers.h"
#include "SetStatements.h"
#include "Statement.h"

#include <limits>
#include <optional>

namespace morv {

bool StoredRow::stillAsWritten() const
{
    return morv::stillAsWritten(values.at(ChangeBy), values.at(CreateDate), values.at(ChangeDate));
}

QVariant StoredRow::value(const QString& column) const
{
    for (qsizetype i = 0; i < columns->size(); ++i) {
        if (columns->at(i).compare(column, Qt::CaseInsensitive) == 0)
            return values.at(i);
    }
    return QVariant();
}

QString StoredRow::identity() const
{
    // Owner, record number and marker: the conversion gives every row it writes a number of
    // its own; a row of someone else's that shares all three is not told apart, and is then
    // treated as the program's one would be, which the stamps decide.
    return table->name + u'|' + QString::number(owner()) + u'|' + values.at(RecordId).toString() +
           u'|' + marker();
}

StoredRows::StoredRows(DbConnection& connection, const QHash<QString, QStringList>& moreColumns)
    : connection_(connection)
{
    for (const WrittenTable& table : writtenTables()) {
        QStringList names{
            table.ownerColumn,          QStringLiteral("RecordID"),   QStringLiteral("CreateBy"),
            QStringLiteral("ChangeBy"), QStringLiteral("CreateDate"), QStringLiteral("ChangeDate")};
        names += table.extras;
        for (const QString& column : moreColumns.value(table.name)) {
            if (!names.contains(column, Qt::CaseInsensitive))
                names.append(column);
        }
        columns_.insert(&table, std::make_shared<const QStringList>(names));
    }
}

QString StoredRows::columnList(const WrittenTable& table) const
{
    return columns_.value(&table)->join(QStringLiteral(", "));
}

StoredRow StoredRows::rowFrom(const WrittenTable& table, const Statement& statement) const
{
    StoredRow row;
    row.table = &table;
    row.columns = columns_.value(&table);
    row.values.reserve(row.columns->size());
    for (qsizetype i = 0; i < row.columns->size(); ++i)
        row.values.append(statement.value(int(i)));
    return row;
}

QList<StoredRow> StoredRows::withKeys(const WrittenTable& table, const QString& column,
                                      const QList<qint64>& keys) const
{
    QVariantList values;
    values.reserve(keys.size());
    for (const qint64 key : keys)
        values.append(key);
    return withValues(table, column, values);
}

QList<StoredRow> StoredRows::withValues(const WrittenTable& table, const QString& column,
                                        const QVariantList& values) const
{
    QList<StoredRow> rows;
    if (values.isEmpty())
        return rows;
    selectIn(
        connection_,
        QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(columnList(table), table.name, column), {},
        values, QStringLiteral("?"), QString(),
        [&](const Statement& statement) { rows.append(rowFrom(table, statement)); });
    return rows;
}

QList<StoredRow> StoredRows::vehiclesAfter(const std::optional<qint64>& after, int count) const
{
    const WrittenTable& table = fahrzeugeTable();
    const QString sql =
        QStringLiteral("SELECT TOP %1 %2 FROM Fahrzeuge WHERE FahrFahrzeugID%3? ORDER BY "
                       "FahrFahrzeugID")
            .arg(count)
            .arg(columnList(table), after ? QStringLiteral(">") : QStringLiteral(">="));
    const auto selection =
        connection_.select(sql, {after ? *after : qint64(std::numeric_limits<qint32>::min())});
    Statement& statement = *selection->statement;
    QList<StoredRow> rows;
    while (statement.next())
        rows.append(rowFrom(table, statement));
    statement.finish();
    return rows;
}

QList<qint64> StoredRows::linkedAddressesAfter(qint32 companyId, const std::optional<qint64>& after,
                                               int count, bool& full) const
{
    const QString sql =
        QStringLiteral("SELECT TOP %1 AdtCAdreAddrId FROM AddrToComp WHERE AdtCCompId=? AND "
                       "AdtCAdreAddrId%2? ORDER BY AdtCAdreAddrId")
            .arg(count)
            .arg(after ? QStringLiteral(">") : QStringLiteral(">="));
    const auto selection = connection_.select(
        sql, {companyId, after ? *after : qint64(std::numeric_limits<qint32>::min())});
    Statement& statement = *selection->statement;
    QList<qint64> keys;
    int links = 0;
    while (statement.next()) {
        ++links;
        const qint64 key = statement.value(0).toLongLong();
        // A company and an address may be linked more than once.
        if (keys.isEmpty() || keys.last() != key)
            keys.append(key);
    }
    statement.finish();
    full = links == count;
    return keys;
}

} // namespace morv
