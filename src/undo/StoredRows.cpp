#include "StoredRows.h"

#include "DbConnection.h"
#include "RecordStamps.h"
#include "SetStatements.h"
#include "Statement.h"

#include <limits>
#include <optional>

namespace morv {

namespace {
// Beyond this many companies with links a set reads the links by their address alone.
constexpr qsizetype mostCompaniesWalked = 64;
} // namespace

QString stampsAsWrittenCondition(SqlDialect dialect)
{
    switch (dialect) {
    case SqlDialect::SqlServer:
        return QStringLiteral("ChangeDate BETWEEN DATEADD(second, -1, CreateDate) AND "
                              "DATEADD(second, 1, CreateDate)");
    case SqlDialect::PostgreSql:
        return QStringLiteral("ChangeDate BETWEEN CreateDate - INTERVAL '1 second' AND "
                              "CreateDate + INTERVAL '1 second'");
    case SqlDialect::Sqlite:
        break;
    }
    // Dates are texts there: their distance in whole milliseconds.
    return QStringLiteral(
        "abs(round((julianday(ChangeDate) - julianday(CreateDate)) * 86400000)) <= 1000");
}

bool StoredRow::stillAsWritten() const
{
    const QVariant& changeBy = values.at(ChangeBy);
    return !changeBy.isNull() && changeBy.toString() == QLatin1String(changeByText) &&
           values.at(SameDates).toInt() == 1;
}

QVariant StoredRow::value(const QString& column) const
{
    for (qsizetype i = 0; i < columns->size(); ++i) {
        if (columns->at(i).compare(column, Qt::CaseInsensitive) == 0)
            return values.at(i);
    }
    return QVariant();
}

RowIdentity StoredRow::identity() const
{
    const QVariant& recordId = values.at(RecordId);
    return {table, ownerKey, recordId.toLongLong(), !recordId.isNull(), qHash(createBy)};
}

StoredRows::StoredRows(DbConnection& connection, const QHash<QString, QStringList>& moreColumns)
    : connection_(connection)
{
    for (const WrittenTable& table : writtenTables()) {
        QStringList names{table.ownerColumn, QStringLiteral("RecordID"), QStringLiteral("CreateBy"),
                          QStringLiteral("ChangeBy"), QStringLiteral("SameDates")};
        names += table.extras;
        QStringList select = names;
        for (const QString& column : moreColumns.value(table.name)) {
            if (names.contains(column, Qt::CaseInsensitive))
                continue;
            names.append(column);
            // As the catalogue spells it.
            select.append(connection.quotedName(column));
        }
        // Both dates are compared where they are kept, in their own type: a date and time read
        // back may come in another form than it went in.
        select[StoredRow::SameDates] = QStringLiteral("CASE WHEN %1 THEN 1 ELSE 0 END")
                                           .arg(stampsAsWrittenCondition(connection.dialect()));
        columns_.insert(&table, std::make_shared<const QStringList>(names));
        selectLists_.insert(&table, select.join(QStringLiteral(", ")));
    }
}

QString StoredRows::selectList(const WrittenTable& table) const
{
    return selectLists_.value(&table);
}

StoredRow StoredRows::rowFrom(const WrittenTable& table, const Statement& statement) const
{
    StoredRow row;
    row.table = &table;
    row.columns = columns_.value(&table);
    row.values.reserve(row.columns->size());
    for (qsizetype i = 0; i < row.columns->size(); ++i)
        row.values.append(statement.value(int(i)));
    row.ownerKey = row.values.at(StoredRow::OwnerKey).toLongLong();
    row.createBy = row.values.at(StoredRow::CreateBy).toString();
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
        QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(selectList(table), table.name, column), {},
        values, QStringLiteral("?"), QString(),
        [&](const Statement& statement) { rows.append(rowFrom(table, statement)); });
    return rows;
}

QList<StoredRow> StoredRows::linksOf(const QList<qint64>& addressKeys) const
{
    const WrittenTable& table = *writtenTable(QStringLiteral("AddrToComp"));
    QList<StoredRow> rows;
    if (addressKeys.isEmpty())
        return rows;
    QVariantList keys;
    for (const qint64 key : addressKeys)
        keys.append(key);
    QVariantList companies;
    std::optional<qint64> after;
    for (;;) {
        const auto selection = connection_.select(
            QStringLiteral("SELECT MIN(AdtCCompId) FROM AddrToComp WHERE AdtCCompId%1?")
                .arg(after ? QStringLiteral(">") : QStringLiteral(">=")),
            {after ? *after : qint64(std::numeric_limits<qint32>::min())});
        Statement& statement = *selection->statement;
        const QVariant next = statement.next() ? statement.value(0) : QVariant();
        statement.finish();
        if (next.isNull())
            break;
        after = next.toLongLong();
        companies.append(*after);
        if (companies.size() > mostCompaniesWalked)
            break;
    }
    const auto add = [&](const Statement& statement) { rows.append(rowFrom(table, statement)); };
    const QString columns = selectList(table);
    if (companies.size() > mostCompaniesWalked) {
        selectIn(connection_,
                 QStringLiteral("SELECT %1 FROM AddrToComp WHERE AdtCAdreAddrId").arg(columns), {},
                 keys, QStringLiteral("?"), QString(), add);
        return rows;
    }
    if (!companies.isEmpty()) {
        QString head =
            QStringLiteral("SELECT %1 FROM AddrToComp WHERE AdtCCompId IN (?").arg(columns);
        for (qsizetype i = 1; i < companies.size(); ++i)
            head += QLatin1String(",?");
        head += QLatin1String(") AND AdtCAdreAddrId");
        selectIn(connection_, head, companies, keys, QStringLiteral("?"), QString(), add);
    }
    selectIn(connection_,
             QStringLiteral("SELECT %1 FROM AddrToComp WHERE AdtCCompId IS NULL AND AdtCAdreAddrId")
                 .arg(columns),
             {}, keys, QStringLiteral("?"), QString(), add);
    return rows;
}

QList<StoredRow> StoredRows::inOrderAfter(const WrittenTable& table, const QString& orderColumn,
                                          const std::optional<PageEnd>& after, int count) const
{
    // From the lowest number on, or from the one the last page ended with: rows that share
    // it (a record number is no key) and come after the last one by their owner key, then the
    // higher numbers. The first condition lets the database seek on the column.
    const bool byOwnerToo = orderColumn.compare(table.ownerColumn, Qt::CaseInsensitive) != 0;
    QString where = QStringLiteral("%1>=?").arg(orderColumn);
    QVariantList parameters{after ? after->order : qint64(std::numeric_limits<qint32>::min())};
    QString order = orderColumn;
    if (after) {
        if (byOwnerToo) {
            where += QStringLiteral(" AND (%1>? OR %2>?)").arg(orderColumn, table.ownerColumn);
            parameters << after->order << after->owner;
        } else {
            where = QStringLiteral("%1>?").arg(orderColumn);
        }
    }
    if (byOwnerToo)
        order += QStringLiteral(", ") + table.ownerColumn;
    const QString sql = QStringLiteral("SELECT TOP %1 %2 FROM %3 WHERE %4 ORDER BY %5")
                            .arg(count)
                            .arg(selectList(table), table.name, where, order);
    const auto selection = connection_.select(sql, parameters);
    Statement& statement = *selection->statement;
    QList<StoredRow> rows;
    while (statement.next())
        rows.append(rowFrom(table, statement));
    statement.finish();
    return rows;
}

} // namespace morv
