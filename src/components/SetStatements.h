#pragma once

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
// the database takes, each statement text made once. The form they travel in is the
// database's (DatabaseBackend::writeRows): lists of values, one JSON document, one array per
// column.
class RowInserts {
public:
    RowInserts(QString table, QStringList columns);

    // The values of the rows, one row after the other in the order of the columns.
    QVariantList& values() { return values_; }
    const QVariantList& values() const { return values_; }
    void reserve(qsizetype rows) { values_.reserve(rows * columns_.size()); }
    qsizetype rows() const { return values_.size() / columns_.size(); }
    qsizetype columnCount() const { return columns_.size(); }
    const QString& table() const { return table_; }
    const QStringList& columns() const { return columns_; }
    // The rows in the database's form.
    void write(DbConnection& connection);
    void clear() { values_.clear(); }

    // "[a],[b],…"
    QString columnList() const;
    // "(?,?,…),(?,?,…)…" for the rows.
    QString valueRows(qsizetype rows) const;
    // INSERT INTO [table] ([a],[b],…) VALUES of the rows.
    static QString valuesInsert(const RowInserts& insert, qsizetype rows);

    // A statement text of the database's form, made once: key says which, of the form's own
    // choosing (a number of rows, the columns bound once).
    template <typename Make> const QString& text(quint64 key, Make make)
    {
        auto it = texts_.constFind(key);
        if (it == texts_.constEnd())
            it = texts_.insert(key, make());
        return it.value();
    }

    // How the rows are shared out among statements of lists of values, as many rows to a
    // statement as the database takes. Padded: each statement holds 16, 32, 64 … rows, the last
    // ones empty (a row's first value is never NULL), so that there are few texts; the
    // statement leaves the empty rows out. PowersOfTwo: the rest beyond a full statement in
    // statements of 1, 2, 4 … rows.
    enum class Shape { Padded, PowersOfTwo };
    using ValuesText = QString (*)(const RowInserts& insert, qsizetype rows);
    void writeAsValueLists(DbConnection& connection, Shape shape, ValuesText valuesText);

private:
    QString table_;
    QStringList columns_;
    QVariantList values_;
    QHash<quint64, QString> texts_;
};

// The rows of a set's tables, in their order, in the database's form.
void writeRows(DbConnection& connection, std::span<RowInserts* const> inserts);

// Runs head + " IN (…)" + tail with the values in the list, as many to a statement as the
// database takes; the leading values stand for placeholders in head. A list is filled up with
// its last value to a length of 16, 32, 64 …, so that the statements have few texts. Every
// row of the results goes to row, in no particular order.
void selectIn(DbConnection& connection, const QString& head, const QVariantList& leading,
              const QVariantList& values, const QString& placeholder, const QString& tail,
              const std::function<void(const Statement&)>& row);

// A database that takes a list as one value (DatabaseBackend::takesListAsOneValue) is asked
// for the statements over lists with this length: the list stands for one placeholder.
constexpr qsizetype wholeListAsArray = -1;

// The same for any statement over a list of values: text(n) is its text for a list of n
// values, run with the leading values and then the list's. Every row of the results goes to
// row. False when one statement should take all values and the database takes fewer.
bool selectForLists(DbConnection& connection, const QVariantList& leading,
                    const QVariantList& values, bool oneStatement,
                    const std::function<QString(qsizetype)>& text,
                    const std::function<void(const Statement&)>& row);
// The same for a statement that names the list uses times: its placeholders are the leading
// values' and then the list's, uses times over.
bool selectForListUsedTimes(DbConnection& connection, const QVariantList& leading,
                            const QVariantList& values, int uses, bool oneStatement,
                            const std::function<QString(qsizetype)>& text,
                            const std::function<void(const Statement&)>& row);

} // namespace morv
