#include "SetStatements.h"

#include "DbConnection.h"
#include "SameStamp.h"
#include "Statement.h"

#include <QDateTime>

#include <algorithm>
#include <charconv>
#include <iterator>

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

namespace {

// A value as the database driver would bind it: a null text, date or time is NULL.
bool isNullValue(const QVariant& value)
{
    if (value.isNull())
        return true;
    switch (value.typeId()) {
    // Read in place: a set's statements hold thousands of values.
    case QMetaType::QString:
        return static_cast<const QString*>(value.constData())->isNull();
    case QMetaType::QByteArray:
        return value.toByteArray().isNull();
    case QMetaType::QDateTime:
        return !static_cast<const QDateTime*>(value.constData())->isValid();
    case QMetaType::QDate:
        return !value.toDate().isValid();
    case QMetaType::QTime:
        return !value.toTime().isValid();
    default:
        return false;
    }
}

bool needsEscape(QChar c)
{
    return c == u'"' || c == u'\\' || c.unicode() < 0x20;
}

void appendJsonText(QString& json, const QString& text)
{
    json += u'"';
    // Most texts need no escape: they go in whole.
    if (std::none_of(text.cbegin(), text.cend(), needsEscape)) {
        json += text;
    } else {
        for (const QChar c : text) {
            if (!needsEscape(c))
                json += c;
            else if (c.unicode() >= 0x20)
                json += QLatin1Char('\\') + c;
            else
                json += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        }
    }
    json += u'"';
}

template <typename Number> void appendNumber(QString& json, Number number)
{
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), number).ptr;
    json += QLatin1String(digits, end - digits);
}

// The text of a time as ISO text to the millisecond, as bound values have it. The rows of a set
// share their time stamps: a time is written once, the text then kept.
class StampText {
public:
    const QString& of(const QVariant& value)
    {
        const QDateTime& time = *static_cast<const QDateTime*>(value.constData());
        if (text_.isNull() || !sameStamp(time, time_)) {
            time_ = time;
            text_ = time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        }
        return text_;
    }

private:
    QDateTime time_;
    QString text_;
};

// The document of a set's rows: a value in JSON as the column's type reads it from text, a
// bit as 0 or 1, a time as ISO text with its T to the millisecond, as bound values have it, a
// date as yyyyMMdd. SQL Server reads yyyy-MM-dd into a datetime by the session's date format,
// year-day-month under a German login; these two forms it reads the same under every language.
// The rows of a set share their time stamps: a time is written once and then copied.
class JsonDocument {
public:
    QString text;

    void append(const QVariant& value)
    {
        if (isNullValue(value)) {
            text += QLatin1String("null");
            return;
        }
        switch (value.typeId()) {
        case QMetaType::Bool:
            text += value.toBool() ? u'1' : u'0';
            return;
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
            appendNumber(text, value.toLongLong());
            return;
        case QMetaType::ULongLong:
            appendNumber(text, value.toULongLong());
            return;
        case QMetaType::Double:
        case QMetaType::Float:
            text += QString::number(value.toDouble(), 'g', 17);
            return;
        case QMetaType::QDateTime:
            appendJsonText(text, stamp_.of(value));
            return;
        case QMetaType::QDate:
            appendJsonText(text, value.toDate().toString(QStringLiteral("yyyyMMdd")));
            return;
        default:
            appendJsonText(text, value.toString());
        }
    }

private:
    StampText stamp_;
};

// The text of a PostgreSQL array: numbers as they are, a bit as 0 or 1, a time as ISO text to
// the millisecond, every other value as its text in quotes, NULL for a null value. The rows of a
// set share their time stamps: a time is written once and then copied.
class ArrayLiteral {
public:
    void start(qsizetype space)
    {
        text_.clear();
        text_.reserve(space);
        text_ += u'{';
    }

    void append(const QVariant& value)
    {
        if (text_.size() > 1)
            text_ += u',';
        if (isNullValue(value)) {
            text_ += QLatin1String("NULL");
            return;
        }
        switch (value.typeId()) {
        case QMetaType::Bool:
            text_ += value.toBool() ? u'1' : u'0';
            return;
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
            appendNumber(text_, value.toLongLong());
            return;
        case QMetaType::ULongLong:
            appendNumber(text_, value.toULongLong());
            return;
        case QMetaType::Double:
        case QMetaType::Float:
            text_ += QString::number(value.toDouble(), 'g', 17);
            return;
        case QMetaType::QDateTime:
            appendQuoted(text_, stamp_.of(value));
            return;
        case QMetaType::QDate:
            appendQuoted(text_, value.toDate().toString(Qt::ISODate));
            return;
        case QMetaType::QString:
            appendQuoted(text_, *static_cast<const QString*>(value.constData()));
            return;
        default:
            appendQuoted(text_, value.toString());
        }
    }

    QString finish()
    {
        text_ += u'}';
        return text_;
    }

private:
    // Within quotes only a quote and a backslash are special: blanks, commas, braces and line
    // ends stand as they are.
    static void appendQuoted(QString& text, const QString& value)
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

    QString text_;
    StampText stamp_;
};

} // namespace

QString RowInserts::documentText() const
{
    // Each value read as text and converted to its column's type by the insert, as a bound
    // text would be: the document holds numbers, ISO times, dates as yyyyMMdd and texts only.
    const QString list = QLatin1String("[") + columns_.join(QLatin1String("],[")) + u']';
    QString with;
    for (const QString& column : columns_) {
        if (!with.isEmpty())
            with += QLatin1String(", ");
        with += u'[' + column + QLatin1String("] nvarchar(max) '$.") + column + u'\'';
    }
    return QLatin1String("INSERT INTO [") + table_ + QLatin1String("] (") + list +
           QLatin1String(") SELECT ") + list +
           QLatin1String(" FROM OPENJSON(CAST(? AS nvarchar(max))) WITH (") + with + u')';
}

void RowInserts::writeAsDocument(DbConnection& connection)
{
    const qsizetype width = columns_.size();
    QStringList keys;
    for (const QString& column : columns_) {
        QString key;
        appendJsonText(key, column);
        keys.append(key + u':');
    }
    JsonDocument json;
    json.text.reserve(values_.size() * 24);
    json.text += u'[';
    for (qsizetype row = 0; row * width < values_.size(); ++row) {
        json.text += row == 0 ? QLatin1String("{") : QLatin1String(",{");
        for (qsizetype column = 0; column < width; ++column) {
            if (column > 0)
                json.text += u',';
            json.text += keys.at(column);
            json.append(values_.at(row * width + column));
        }
        json.text += u'}';
    }
    json.text += u']';
    if (documentText_.isEmpty())
        documentText_ = documentText();
    connection.execute(documentText_, {json.text});
}

const QString& RowInserts::arraysText(DbConnection& connection, quint64 constant)
{
    const auto known = arraysTexts_.constFind(constant);
    if (known != arraysTexts_.constEnd())
        return known.value();
    // Typed as the columns are, so that the server reads each value once, straight into its
    // column's type.
    if (arrayTypes_.isEmpty())
        arrayTypes_ = connection.arrayTypes(table_, columns_);
    QString select;
    QString arrays;
    QString names;
    for (qsizetype column = 0; column < columns_.size(); ++column) {
        if (column > 0)
            select += QLatin1String(", ");
        const QString& type = arrayTypes_.at(column);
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
    return arraysTexts_
        .insert(constant, QLatin1String("INSERT INTO [") + table_ + QLatin1String("] ([") +
                              columns_.join(QLatin1String("],[")) + QLatin1String("]) SELECT ") +
                              select + QLatin1String(" FROM unnest(") + arrays +
                              QLatin1String(") AS u (") + names + u')')
        .value();
}

namespace {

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

} // namespace

quint64 RowInserts::appendValues(QVariantList& values) const
{
    const qsizetype width = columns_.size();
    const qsizetype count = rows();
    // The first column always goes as an array: it gives the statement its rows.
    quint64 constant = 0;
    for (qsizetype column = 1; column < std::min<qsizetype>(width, 64); ++column) {
        const QVariant& first = values_.at(column);
        bool same = true;
        for (qsizetype row = 1; row < count && same; ++row)
            same = sameValue(values_.at(row * width + column), first);
        if (same)
            constant |= quint64(1) << column;
    }
    StampText stamp;
    for (qsizetype column = 0; column < width; ++column) {
        if (isConstant(constant, column))
            values.append(scalarValue(values_.at(column), stamp));
    }
    ArrayLiteral literal;
    for (qsizetype column = 0; column < width; ++column) {
        if (isConstant(constant, column))
            continue;
        literal.start(count * 12);
        for (qsizetype row = 0; row < count; ++row)
            literal.append(values_.at(row * width + column));
        values.append(literal.finish());
    }
    return constant;
}

void writeRows(DbConnection& connection, std::span<RowInserts* const> inserts)
{
    if (connection.dialect() != SqlDialect::PostgreSql) {
        for (RowInserts* insert : inserts)
            insert->write(connection);
        return;
    }
    // One statement for all tables: each insert but the last runs in a WITH clause of its
    // own, which the server carries out whether or not the statement reads its result.
    QStringList texts;
    QVariantList values;
    for (RowInserts* insert : inserts) {
        if (insert->rows() == 0)
            continue;
        texts.append(insert->arraysText(connection, insert->appendValues(values)));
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

void RowInserts::write(DbConnection& connection)
{
    // All rows in a few values the server reads in one go, rather than one bound value per
    // cell, and no limit of parameters or rows to a statement.
    if (connection.dialect() == SqlDialect::PostgreSql) {
        if (!values_.isEmpty()) {
            QVariantList values;
            const quint64 constant = appendValues(values);
            connection.execute(arraysText(connection, constant), values);
        }
        return;
    }
    if (connection.dialect() == SqlDialect::SqlServer && connection.readsJsonDocuments()) {
        if (!values_.isEmpty())
            writeAsDocument(connection);
        return;
    }
    const qsizetype width = columns_.size();
    const bool padded = connection.dialect() == SqlDialect::Sqlite;
    const qsizetype most = std::max<qsizetype>(
        1, std::min<qsizetype>(connection.insertRowLimit(), connection.parameterLimit() / width));
    qsizetype done = 0;
    const qsizetype total = rows();
    while (done < total) {
        qsizetype n = std::min(most, total - done);
        qsizetype shape = n;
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

namespace {

bool isWholeNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return true;
    default:
        return false;
    }
}

bool allWholeNumbers(const QVariantList& values)
{
    return std::all_of(values.cbegin(), values.cend(), isWholeNumber);
}

// The values as the text of a PostgreSQL array: numbers as they are, everything else as its
// stored text in quotes, NULL for a null value.
QString arrayLiteral(const QVariantList& values)
{
    ArrayLiteral literal;
    literal.start(values.size() * 12);
    for (const QVariant& value : values)
        literal.append(value);
    return literal.finish();
}

} // namespace

QString listAsArray(const QVariantList& values)
{
    return allWholeNumbers(values) ? QStringLiteral("CAST(? AS bigint ARRAY)")
                                   : QStringLiteral("CAST(? AS text ARRAY)");
}

void selectIn(DbConnection& connection, const QString& head, const QVariantList& leading,
              const QVariantList& values, const QString& placeholder, const QString& tail,
              const std::function<void(const Statement&)>& row)
{
    selectForLists(
        connection, leading, values, false,
        [&](qsizetype n) {
            if (n == wholeListAsArray)
                return head + QLatin1String(" IN (SELECT unnest(") + listAsArray(values) +
                       QLatin1String("))") + tail;
            // Made for every set: appended in place, without a text for each placeholder.
            QString sql;
            sql.reserve(head.size() + tail.size() + n * (placeholder.size() + 1) + 6);
            sql += head;
            sql += QLatin1String(" IN (");
            for (qsizetype i = 0; i < n; ++i) {
                if (i > 0)
                    sql += u',';
                sql += placeholder;
            }
            sql += u')';
            sql += tail;
            return sql;
        },
        row);
}

bool selectForLists(DbConnection& connection, const QVariantList& leading,
                    const QVariantList& values, bool oneStatement,
                    const std::function<QString(qsizetype)>& text,
                    const std::function<void(const Statement&)>& row)
{
    if (connection.dialect() == SqlDialect::PostgreSql) {
        if (values.isEmpty())
            return true;
        const auto selection = connection.select(text(wholeListAsArray),
                                                 QVariantList(leading) << arrayLiteral(values));
        Statement& statement = *selection->statement;
        while (statement.next())
            row(statement);
        statement.finish();
        return true;
    }
    const qsizetype limit = std::max<qsizetype>(1, connection.parameterLimit() - leading.size());
    const qsizetype most = oneStatement ? limit : std::min(mostValuesPerList, limit);
    if (values.size() > most && oneStatement)
        return false;
    for (qsizetype from = 0; from < values.size(); from += most) {
        const qsizetype n = std::min(most, values.size() - from);
        qsizetype padded = std::min(fewestValuesPerList, most);
        while (padded < n)
            padded = std::min(padded * 2, most);
        QVariantList parameters = leading;
        parameters.reserve(leading.size() + padded);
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
