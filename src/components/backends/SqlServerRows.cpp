// SQL Server's forms of a set's rows: one JSON document a statement reads with OPENJSON from
// SQL Server 2016 on, lists of values before, within the 2,100 parameters and 1,000 rows a
// statement takes.
#include "SqlServerBackend.h"

#include "DbConnection.h"
#include "SetStatements.h"
#include "ValueText.h"

#include <algorithm>

namespace morv {

namespace {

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

// SQL Server reads yyyy-MM-dd into a datetime by the session's date format, year-day-month
// under a German login; yyyyMMdd, and a time with its T, it reads the same under every
// language.
QString dateUnderEveryLanguage(const QDate& date)
{
    return date.toString(QStringLiteral("yyyyMMdd"));
}

// A value in the document as the column's type reads it from text.
const TextForm jsonValue{QLatin1StringView("null"), appendJsonText, dateUnderEveryLanguage};

// Each value read as text and converted to its column's type by the insert, as a bound text
// would be: the document holds numbers, ISO times, dates as yyyyMMdd and texts only.
QString documentInsert(const RowInserts& insert)
{
    const QString list = insert.columnList();
    QString with;
    for (const QString& column : insert.columns()) {
        if (!with.isEmpty())
            with += QLatin1String(", ");
        with += u'[' + column + QLatin1String("] nvarchar(max) '$.") + column + u'\'';
    }
    return QLatin1String("INSERT INTO [") + insert.table() + QLatin1String("] (") + list +
           QLatin1String(") SELECT ") + list +
           QLatin1String(" FROM OPENJSON(CAST(? AS nvarchar(max))) WITH (") + with + u')';
}

// The document of the rows: an array of one object per row.
QString document(const RowInserts& insert)
{
    const QVariantList& values = insert.values();
    const qsizetype width = insert.columnCount();
    QStringList keys;
    for (const QString& column : insert.columns()) {
        QString key;
        appendJsonText(key, column);
        keys.append(key + u':');
    }
    QString json;
    json.reserve(values.size() * 24);
    ValueText text(jsonValue);
    json += u'[';
    for (qsizetype row = 0; row * width < values.size(); ++row) {
        json += row == 0 ? QLatin1String("{") : QLatin1String(",{");
        for (qsizetype column = 0; column < width; ++column) {
            if (column > 0)
                json += u',';
            json += keys.at(column);
            text.append(json, values.at(row * width + column));
        }
        json += u'}';
    }
    json += u']';
    return json;
}

// The key of the document's insert among the insert's texts, beside those of n rows.
constexpr quint64 documentKey = 0;

} // namespace

void SqlServerBackend::writeRows(DbConnection& connection, std::span<RowInserts* const> inserts)
{
    for (RowInserts* insert : inserts) {
        if (!readsJsonDocuments_) {
            insert->writeAsValueLists(connection, RowInserts::Shape::PowersOfTwo,
                                      &RowInserts::valuesInsert);
            continue;
        }
        if (insert->rows() == 0)
            continue;
        const QString& text = insert->text(documentKey, [&] { return documentInsert(*insert); });
        connection.execute(text, {document(*insert)});
    }
}

} // namespace morv
