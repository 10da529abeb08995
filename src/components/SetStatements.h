#pragma once

#include "SqlDialect.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <span>

namespace morv {

class DbConnection;
class Statement;

// The rows of one table that set the same columns, written with as few INSERT statements as
// the database takes, each statement text prepared once. SQLite takes all rows of a set in one
// statement: a second statement on the same table within one savepoint costs it a walk
// through the savepoint's whole journal. Its statements hold 16, 32, 64 … rows, the last
// ones empty and left out (a row's first value is never NULL). PostgreSQL takes all rows as one
// array per column, SQL Server from 2016 on as one JSON document. Other servers get as many rows
// to a statement as they allow, the rest in statements of 1, 2, 4 … rows.
class RowInserts {
public:
    RowInserts(QString table, QStringList columns);

    // The values of the rows, one row after the other in the order of the columns.
    QVariantList& values() { return values_; }
    void reserve(qsizetype rows) { values_.reserve(rows * columns_.size()); }
    qsizetype rows() const { return values_.size() / columns_.size(); }
    qsizetype columnCount() const { return columns_.size(); }
    const QString& table() const { return table_; }
    void write(DbConnection& connection);
    void clear() { values_.clear(); }

    // PostgreSQL's form: the insert of all rows from one array per column, a column with the
    // same value in every row bound once instead. appendValues adds the values for the
    // placeholders and answers which columns are bound once (bit n for column n).
    quint64 appendValues(QVariantList& values) const;
    const QString& arraysText(DbConnection& connection, quint64 constant);

private:
    const QString& text(qsizetype rows, bool padded);
    QString documentText() const;
    void writeAsDocument(DbConnection& connection);
    static bool isConstant(quint64 constant, qsizetype column)
    {
        return column < 64 && (constant >> column & 1) != 0;
    }

    QString table_;
    QStringList columns_;
    QVariantList values_;
    QHash<qsizetype, QString> texts_;
    QString documentText_;
    QStringList arrayTypes_;
    QHash<quint64, QString> arraysTexts_;
};

// The rows of a set's tables, in their order: on PostgreSQL all in one statement, elsewhere
// table by table.
void writeRows(DbConnection& connection, std::span<RowInserts* const> inserts);

// Runs head + " IN (…)" + tail with the values in the list, as many to a statement as the
// database takes; the leading values stand for placeholders in head. A list is filled up with
// its last value to a length of 16, 32, 64 …, so that the statements have few texts. Every
// row of the results goes to row, in no particular order.
void selectIn(DbConnection& connection, const QString& head, const QVariantList& leading,
              const QVariantList& values, const QString& placeholder, const QString& tail,
              const std::function<void(const Statement&)>& row);

// PostgreSQL takes a list as one array value: the statements over lists are then asked for
// with this length, and the list stands for one placeholder, listAsArray(values).
constexpr qsizetype wholeListAsArray = -1;
// The placeholder of a list as one array, typed by its values: numbers or texts.
QString listAsArray(const QVariantList& values);

// The same for any statement over a list of values: text(n) is its text for a list of n
// values, run with the leading values and then the list's. Every row of the results goes to
// row. False when one statement should take all values and the database takes fewer.
bool selectForLists(DbConnection& connection, const QVariantList& leading,
                    const QVariantList& values, bool oneStatement,
                    const std::function<QString(qsizetype)>& text,
                    const std::function<void(const Statement&)>& row);

} // namespace morv
