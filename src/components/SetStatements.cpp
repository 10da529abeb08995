#include "SetStatements.h"

#include "DatabaseBackend.h"
#include "DbConnection.h"
#include "Statement.h"

#include <algorithm>

namespace morv {

namespace {
constexpr qsizetype fewestRowsPerInsert = 16;
constexpr qsizetype mostValuesPerList = 1024;
constexpr qsizetype fewestValuesPerList = 16;

// The length a list of n fills up to: 16, 32, 64 …, at most most.
qsizetype paddedLength(qsizetype n, qsizetype fewest, qsizetype most)
{
    qsizetype length = std::min(fewest, most);
    while (length < n)
        length = std::min(length * 2, most);
    return length;
}

} // namespace

RowInserts::RowInserts(QString table, QStringList columns)
    : table_(std::move(table)), columns_(std::move(columns))
{
}

QString RowInserts::columnList() const
{
    return u'[' + columns_.join(QLatin1String("],[")) + u']';
}

QString RowInserts::valueRows(qsizetype rows) const
{
    QString row = QStringLiteral("(?");
    for (qsizetype i = 1; i < columns_.size(); ++i)
        row += QLatin1String(",?");
    row += u')';
    QString values;
    values.reserve(rows * (row.size() + 1) + 40);
    for (qsizetype i = 0; i < rows; ++i) {
        if (i > 0)
            values += u',';
        values += row;
    }
    return values;
}

QString RowInserts::valuesInsert(const RowInserts& insert, qsizetype rows)
{
    return QLatin1String("INSERT INTO [") + insert.table_ + QLatin1String("] (") +
           insert.columnList() + QLatin1String(") VALUES ") + insert.valueRows(rows);
}

void RowInserts::writeAsValueLists(DbConnection& connection, Shape shape, ValuesText valuesText)
{
    const DatabaseBackend& backend = connection.backend();
    const qsizetype width = columns_.size();
    const qsizetype most = std::max<qsizetype>(
        1, std::min<qsizetype>(backend.insertRowLimit(), backend.parameterLimit() / width));
    qsizetype done = 0;
    const qsizetype total = rows();
    while (done < total) {
        qsizetype n = std::min(most, total - done);
        qsizetype rows = n;
        if (shape == Shape::Padded) {
            rows = paddedLength(n, fewestRowsPerInsert, most);
        } else if (n < most) {
            // The largest power of two that fits.
            rows = 1;
            while (rows * 2 <= n)
                rows *= 2;
            n = rows;
        }
        Q_ASSERT(!values_.at(done * width).isNull());
        const QString& sql = text(rows, [&] { return valuesText(*this, rows); });
        if (done == 0 && n == total) {
            // All rows in one statement: the values as they are, filled up with empty rows.
            values_.resize(rows * width);
            connection.execute(sql, values_);
            values_.resize(total * width);
        } else {
            QVariantList values = values_.mid(done * width, n * width);
            values.resize(rows * width);
            connection.execute(sql, values);
        }
        done += n;
    }
}

void RowInserts::write(DbConnection& connection)
{
    RowInserts* const self = this;
    writeRows(connection, std::span(&self, 1));
}

void writeRows(DbConnection& connection, std::span<RowInserts* const> inserts)
{
    connection.backend().writeRows(connection, inserts);
}

void selectIn(DbConnection& connection, const QString& head, const QVariantList& leading,
              const QVariantList& values, const QString& placeholder, const QString& tail,
              const std::function<void(const Statement&)>& row)
{
    const DatabaseBackend& backend = connection.backend();
    selectForLists(
        connection, leading, values, false,
        [&](qsizetype n) { return head + backend.inList(n, placeholder, values) + tail; }, row);
}

bool selectForLists(DbConnection& connection, const QVariantList& leading,
                    const QVariantList& values, bool oneStatement,
                    const std::function<QString(qsizetype)>& text,
                    const std::function<void(const Statement&)>& row)
{
    return selectForListUsedTimes(connection, leading, values, 1, oneStatement, text, row);
}

bool selectForListUsedTimes(DbConnection& connection, const QVariantList& leading,
                            const QVariantList& values, int uses, bool oneStatement,
                            const std::function<QString(qsizetype)>& text,
                            const std::function<void(const Statement&)>& row)
{
    const DatabaseBackend& backend = connection.backend();
    if (backend.takesListAsOneValue()) {
        if (!values.isEmpty()) {
            QVariantList parameters = leading;
            const QVariant list = backend.listValue(values);
            for (int use = 0; use < uses; ++use)
                parameters.append(list);
            connection.readRows(text(wholeListAsArray), parameters, row);
        }
        return true;
    }
    const qsizetype limit =
        std::max<qsizetype>(1, (backend.parameterLimit() - leading.size()) / uses);
    const qsizetype most = oneStatement ? limit : std::min(mostValuesPerList, limit);
    if (values.size() > most && oneStatement)
        return false;
    for (qsizetype from = 0; from < values.size(); from += most) {
        const qsizetype n = std::min(most, values.size() - from);
        const qsizetype padded = paddedLength(n, fewestValuesPerList, most);
        QVariantList parameters = leading;
        parameters.reserve(leading.size() + padded * uses);
        for (int use = 0; use < uses; ++use) {
            for (qsizetype i = 0; i < padded; ++i)
                parameters.append(values.at(from + std::min(i, n - 1)));
        }
        connection.readRows(text(padded), parameters, row);
    }
    return true;
}

} // namespace morv
