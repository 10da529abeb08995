// PostgreSQL's forms of a set's rows and lookups: every column's values, or a list's, as one
// array the server reads in one go, rather than one bound value per cell, and no limit of
// parameters or rows to a statement.
#include "PostgresBackend.h"

#include "DbConnection.h"
#include "SameStamp.h"
#include "SetStatements.h"
#include "ValueText.h"

#include <algorithm>

namespace morv {

namespace {

// Within quotes only a quote and a backslash are special: blanks, commas, braces and line ends
// stand as they are.
void appendArrayQuoted(QString& text, const QString& value)
{
    text += u'"';
    qsizetype from = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'"' || c == u'\\') {
            text += QStringView(value).mid(from, i - from);
            text += u'\\';
            from = i;
        }
    }
    text += QStringView(value).mid(from);
    text += u'"';
}

QString isoDate(const QDate& date)
{
    return date.toString(Qt::ISODate);
}

// An array's element: NULL for a null value, a date as ISO text.
const TextForm arrayElement{QLatin1StringView("NULL"), appendArrayQuoted, isoDate};

// The text of an array of the values, in braces.
class ArrayLiteral {
public:
    explicit ArrayLiteral(qsizetype space)
    {
        text_.reserve(space);
        text_ += u'{';
    }
    void append(const QVariant& value)
    {
        if (text_.size() > 1)
            text_ += u',';
        values_.append(text_, value);
    }
    QString finish()
    {
        text_ += u'}';
        return std::move(text_);
    }

private:
    QString text_;
    ValueText values_{arrayElement};
};

// The placeholder of a list as one array, typed by its values: numbers or texts.
QString arrayPlaceholder(const QVariantList& values)
{
    const bool numbers = std::all_of(values.cbegin(), values.cend(), [](const QVariant& value) {
        return isWholeNumber(value.typeId());
    });
    return numbers ? QStringLiteral("CAST(? AS bigint ARRAY)")
                   : QStringLiteral("CAST(? AS text ARRAY)");
}

// The element type of an array whose values the server converts to a column of the kind:
// whole numbers go into any integer column, texts into any character column.
QString arrayTypeFor(QMetaType type)
{
    if (isWholeNumber(type.id()) || type.id() == QMetaType::ULongLong)
        return QStringLiteral("bigint");
    switch (type.id()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return QStringLiteral("numeric");
    case QMetaType::Bool:
        return QStringLiteral("boolean");
    case QMetaType::QDate:
        return QStringLiteral("date");
    case QMetaType::QTime:
        return QStringLiteral("time");
    case QMetaType::QDateTime:
        return QStringLiteral("timestamp");
    case QMetaType::QByteArray:
        return QStringLiteral("bytea");
    default:
        return QStringLiteral("text");
    }
}

// Whether two values are written the same: a null text and an empty one are not. The kinds a
// set's rows hold are compared in place, each value's kind asked once.
bool sameValue(const QVariant& a, const QVariant& b)
{
    const int type = a.typeId();
    if (type != b.typeId())
        return false;
    switch (type) {
    case QMetaType::QString: {
        const QString& x = *static_cast<const QString*>(a.constData());
        const QString& y = *static_cast<const QString*>(b.constData());
        return x.isNull() == y.isNull() && x == y;
    }
    case QMetaType::Int:
        return a.isNull() == b.isNull() &&
               *static_cast<const int*>(a.constData()) == *static_cast<const int*>(b.constData());
    case QMetaType::QDateTime: {
        const QDateTime& x = *static_cast<const QDateTime*>(a.constData());
        const QDateTime& y = *static_cast<const QDateTime*>(b.constData());
        return x.isValid() == y.isValid() && (!x.isValid() || sameStamp(x, y));
    }
    default:
        return isNullValue(a) == isNullValue(b) && a == b;
    }
}

// A value the same in every row, bound once: a time or a date as the text the arrays hold.
QVariant scalarValue(const QVariant& value, StampText& stamp)
{
    if (isNullValue(value))
        return QVariant();
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return stamp.of(value);
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    default:
        return value;
    }
}

bool isConstant(quint64 constant, qsizetype column)
{
    return column < 64 && (constant >> column & 1) != 0;
}

// The columns with the same value in every row (bit n for column n), which are bound once
// instead. The first column always goes as an array: it gives the statement its rows.
quint64 constantColumns(const RowInserts& insert)
{
    const QVariantList& values = insert.values();
    const qsizetype width = insert.columnCount();
    quint64 constant = 0;
    for (qsizetype column = 1; column < std::min<qsizetype>(width, 64); ++column) {
        const QVariant& first = values.at(column);
        bool same = true;
        for (qsizetype row = 1; row < insert.rows() && same; ++row)
            same = sameValue(values.at(row * width + column), first);
        if (same)
            constant |= quint64(1) << column;
    }
    return constant;
}

// The values for the insert's placeholders: the constant columns' values, then an array for
// each other column.
void appendValues(const RowInserts& insert, quint64 constant, QVariantList& out)
{
    const QVariantList& values = insert.values();
    const qsizetype width = insert.columnCount();
    StampText stamp;
    for (qsizetype column = 0; column < width; ++column) {
        if (isConstant(constant, column))
            out.append(scalarValue(values.at(column), stamp));
    }
    for (qsizetype column = 0; column < width; ++column) {
        if (isConstant(constant, column))
            continue;
        ArrayLiteral literal(insert.rows() * 12);
        for (qsizetype row = 0; row < insert.rows(); ++row)
            literal.append(values.at(row * width + column));
        out.append(literal.finish());
    }
}

// The insert of all rows from one array per column, a constant column bound once instead.
QString arraysInsert(DbConnection& connection, const RowInserts& insert, quint64 constant)
{
    // Typed as the columns are, so that the server reads each value once, straight into its
    // column's type.
    const QList<QMetaType> types = connection.columnTypes(insert.table(), insert.columns());
    QString select;
    QString arrays;
    QString names;
    for (qsizetype column = 0; column < insert.columnCount(); ++column) {
        if (column > 0)
            select += QLatin1String(", ");
        const QString type = arrayTypeFor(types.at(column));
        if (isConstant(constant, column)) {
            select += QLatin1String("CAST(? AS ") + type + u')';
            continue;
        }
        const QString name = u'c' + QString::number(column);
        select += QLatin1String("u.") + name;
        if (!arrays.isEmpty()) {
            arrays += QLatin1String(", ");
            names += QLatin1String(", ");
        }
        arrays += QLatin1String("CAST(? AS ") + type + QLatin1String(" ARRAY)");
        names += name;
    }
    return QLatin1String("INSERT INTO [") + insert.table() + QLatin1String("] (") +
           insert.columnList() + QLatin1String(") SELECT ") + select +
           QLatin1String(" FROM unnest(") + arrays + QLatin1String(") AS u (") + names + u')';
}

} // namespace

void PostgresBackend::writeRows(DbConnection& connection, std::span<RowInserts* const> inserts)
{
    // One statement for all tables: each insert but the last runs in a WITH clause of its own,
    // which the server carries out whether or not the statement reads its result.
    QStringList texts;
    QVariantList values;
    for (RowInserts* insert : inserts) {
        if (insert->rows() == 0)
            continue;
        const quint64 constant = constantColumns(*insert);
        appendValues(*insert, constant, values);
        texts.append(
            insert->text(constant, [&] { return arraysInsert(connection, *insert, constant); }));
    }
    if (texts.isEmpty())
        return;
    QString statement;
    for (qsizetype i = 0; i + 1 < texts.size(); ++i) {
        statement += i == 0 ? QLatin1String("WITH ") : QLatin1String(", ");
        statement += QStringLiteral("w%1 AS (").arg(i + 1) + texts.at(i) + QLatin1String(") ");
    }
    statement += texts.constLast();
    connection.execute(statement, values);
}

QVariant PostgresBackend::listValue(const QVariantList& values) const
{
    ArrayLiteral literal(values.size() * 12);
    for (const QVariant& value : values)
        literal.append(value);
    return literal.finish();
}

QString PostgresBackend::inList(qsizetype n, const QString& placeholder,
                                const QVariantList& values) const
{
    if (n != wholeListAsArray)
        return DatabaseBackend::inList(n, placeholder, values);
    return QLatin1String(" IN (SELECT unnest(") + arrayPlaceholder(values) + QLatin1String("))");
}

QString PostgresBackend::textTable(qsizetype rows, bool withPlaces, int width) const
{
    if (rows != wholeListAsArray)
        return DatabaseBackend::textTable(rows, withPlaces, width);
    // The texts' places counted from 0, as in the other forms. Brackets would be read as a
    // name: the array type is written "text ARRAY".
    return withPlaces ? QStringLiteral("(SELECT x.m, x.i - 1 AS i FROM unnest(CAST(? AS text "
                                       "ARRAY)) WITH ORDINALITY AS x (m, i)) AS v")
                      : QStringLiteral("unnest(CAST(? AS text ARRAY)) AS v (m)");
}

} // namespace morv
