/*
 * Stores a set's rows and looks up its keys with few statements of many rows each. write cuts the
 * gathered rows to the connection's limits and takes each statement's text from a cache; selectIn
 * only builds an IN list and leaves cutting, binding and reading to selectForLists. Sizes mostly
 * move in doubling steps, so sets of varying length share a small number of statement texts.
 */
#include "SetStatements.h"

#include "DbConnection.h"
#include "Statement.h"

#include <algorithm>

namespace morv {

namespace {
constexpr qsizetype fewestRowsPerInsert = 16;
constexpr qsizetype mostValuesPerList = 1024;
constexpr qsizetype fewestValuesPerList = 16;
} // namespace

RowInserts::RowInserts(QString table, QStringList columns)
    : table_(std::move(table)), columns_(std::move(columns))
{
}

// The cache key is the row count alone, without padded, so one object must stay with one dialect.
const QString& RowInserts::text(qsizetype rows, bool padded)
{
    auto it = texts_.find(rows);
    if (it != texts_.end())
        return it.value();
    QString row = QStringLiteral("(?");
    for (qsizetype i = 1; i < columns_.size(); ++i)
        row += QLatin1String(",?");
    row += u')';
    // SQLite keeps no journal of its own for the rows of one statement when it may leave the
    // rows before a refused one: the set's savepoint takes back all of them.
    QString sql = QLatin1String(padded ? "INSERT OR FAIL INTO [" : "INSERT INTO [") + table_ +
                  QLatin1String("] ([") + columns_.join(QLatin1String("],[")) +
                  QLatin1String(padded ? "]) SELECT * FROM (VALUES " : "]) VALUES ");
    sql.reserve(sql.size() + rows * (row.size() + 1) + 40);
    for (qsizetype i = 0; i < rows; ++i) {
        if (i > 0)
            sql += u',';
        sql += row;
    }
    if (padded)
        sql += QLatin1String(") WHERE column1 IS NOT NULL");
    return texts_.insert(rows, sql).value();
}

void RowInserts::write(DbConnection& connection)
{
    const qsizetype width = columns_.size();
    const bool padded = connection.dialect() == SqlDialect::Sqlite;
    // A row is never split between statements: with 10 columns and room for 999 parameters at most
    // 99 rows go at once, fewer if the row limit is lower.
    const qsizetype most = std::max<qsizetype>(
        1, std::min<qsizetype>(connection.insertRowLimit(), connection.parameterLimit() / width));
    qsizetype done = 0;
    const qsizetype total = rows();
    while (done < total) {
        qsizetype n = std::min(most, total - done);
        qsizetype shape = n;
        // Under a large limit, 20 rows go to SQLite as one statement of 32, 12 of them empty;
        // elsewhere as 16 rows and then 4.
        if (padded) {
            shape = std::min(fewestRowsPerInsert, most);
            while (shape < n)
                shape = std::min(shape * 2, most);
        } else if (n < most) {
            // The largest power of two that fits.
            shape = 1;
            while (shape * 2 <= n)
                shape *= 2;
            n = shape;
        }
        // In the padded form a row with a null first column is filtered out as filler and would
        // not be stored.
        Q_ASSERT(!values_.at(done * width).isNull());
        if (done == 0 && n == total) {
            // All rows in one statement: the values as they are, filled up with empty rows.
            values_.resize(shape * width);
            connection.execute(text(shape, padded), values_);
            values_.resize(total * width);
        } else {
            QVariantList values = values_.mid(done * width, n * width);
            values.resize(shape * width);
            connection.execute(text(shape, padded), values);
        }
        done += n;
    }
}

QStringList withStamps(QStringList columns)
{
    // appendRow adds values by position, so this order has to match the one in stampColumns.
    return columns << QStringLiteral("CreateDate") << QStringLiteral("CreateBy")
                   << QStringLiteral("ChangeDate") << QStringLiteral("ChangeBy")
                   << QStringLiteral("RecordID");
}

// The leading values are bound ahead of the list, so their placeholders belong in head, not in
// tail.
void selectIn(DbConnection& connection, const QString& head, const QVariantList& leading,
              const QVariantList& values, const QString& placeholder, const QString& tail,
              const std::function<void(const Statement&)>& row)
{
    selectForLists(
        connection, leading, values, false,
        [&](qsizetype n) {
            QString sql = head + QLatin1String(" IN (") + placeholder;
            for (qsizetype i = 1; i < n; ++i)
                sql += u',' + placeholder;
            return sql + u')' + tail;
        },
        row);
}

bool selectForLists(DbConnection& connection, const QVariantList& leading,
                    const QVariantList& values, bool oneStatement,
                    const std::function<QString(qsizetype)>& text,
                    const std::function<void(const Statement&)>& row)
{
    const qsizetype limit = std::max<qsizetype>(1, connection.parameterLimit() - leading.size());
    const qsizetype most = oneStatement ? limit : std::min(mostValuesPerList, limit);
    // Refused before anything runs, so the caller gets no partial result. An empty list also runs
    // nothing, but gives true.
    if (values.size() > most && oneStatement)
        return false;
    for (qsizetype from = 0; from < values.size(); from += most) {
        const qsizetype n = std::min(most, values.size() - from);
        qsizetype padded = std::min(fewestValuesPerList, most);
        while (padded < n)
            padded = std::min(padded * 2, most);
        QVariantList parameters = leading;
        parameters.reserve(leading.size() + padded);
        // Fills the list by repeating its last value: 20 values are sent as 32, the last one 13
        // times. An IN list is unaffected, but a text that makes a table of the values gets the
        // repeats as rows.
        for (qsizetype i = 0; i < padded; ++i)
            parameters.append(values.at(from + std::min(i, n - 1)));
        const auto selection = connection.select(text(padded), parameters);
        Statement& statement = *selection->statement;
        // Every row is read before any other statement runs.
        while (statement.next())
            row(statement);
        statement.finish();
    }
    return true;
}

} // namespace morv
