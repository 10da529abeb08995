#include "SqlDialect.h"

#include <QRegularExpression>
#include <limits>

namespace morv {

namespace {

bool isBlank(QChar c)
{
    return c.isSpace();
}

qsizetype skipBlanks(QStringView text, qsizetype at)
{
    while (at < text.size() && isBlank(text.at(at)))
        ++at;
    return at;
}

bool wordAt(QStringView text, qsizetype at, QLatin1StringView word)
{
    return text.mid(at, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

// A cheap look before the expression: most statements have no TOP at all.
bool startsWithSelectTop(QStringView sql)
{
    qsizetype at = skipBlanks(sql, 0);
    if (!wordAt(sql, at, QLatin1StringView("SELECT")))
        return false;
    at += 6;
    const qsizetype top = skipBlanks(sql, at);
    return top > at && wordAt(sql, top, QLatin1StringView("TOP"));
}

bool isNameChar(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
           c == u'_';
}

} // namespace

QString withoutBrackets(const QString& sql)
{
    if (!sql.contains(u'['))
        return sql;
    QString out;
    out.reserve(sql.size());
    QChar quote;
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'[' || c == u']') {
            continue;
        }
        out.append(c);
    }
    return out;
}

QString topAsLimit(const QString& sql)
{
    if (!startsWithSelectTop(sql))
        return sql;
    static const QRegularExpression top(
        QStringLiteral(R"(^\s*SELECT\s+TOP(?:\s*\(\s*(\d+)\s*\)\s*|\s+(\d+)\s+)(.*)$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = top.match(sql);
    if (!m.hasMatch())
        return sql;
    const QString count = m.hasCaptured(1) ? m.captured(1) : m.captured(2);
    QString rest = m.captured(3);
    // LIMIT must stand inside the statement, before any closing ";" or line break.
    while (!rest.isEmpty() && (rest.back() == u';' || rest.back().isSpace()))
        rest.chop(1);
    return QStringLiteral("SELECT ") + rest + QStringLiteral(" LIMIT ") + count;
}

bool isBareTableName(const QString& source)
{
    // A statement has blanks between its words; a name alone has none.
    const QStringView trimmed = QStringView(source).trimmed();
    for (const QChar c : trimmed) {
        if (isBlank(c))
            return false;
    }
    static const QRegularExpression bare(
        QStringLiteral(R"(^\s*(?:\[[A-Za-z_][A-Za-z0-9_]*\]|[A-Za-z_][A-Za-z0-9_]*)\s*$)"));
    return bare.match(source).hasMatch();
}

QString sourceTable(const QString& source)
{
    if (isBareTableName(source)) {
        QString name = source.trimmed();
        if (name.startsWith(u'['))
            name = name.mid(1, name.size() - 2);
        return name;
    }
    // SELECT …, then the name after the first FROM that stands between blanks.
    const QStringView text(source);
    qsizetype at = skipBlanks(text, 0);
    if (!wordAt(text, at, QLatin1StringView("SELECT")) || at + 6 >= text.size() ||
        !isBlank(text.at(at + 6)))
        return QString();
    for (qsizetype i = at + 6; i + 5 < text.size(); ++i) {
        if (!isBlank(text.at(i)) || !wordAt(text, i + 1, QLatin1StringView("FROM")) ||
            !isBlank(text.at(i + 5)))
            continue;
        qsizetype name = skipBlanks(text, i + 5);
        if (name < text.size() && text.at(name) == u'[')
            ++name;
        if (name >= text.size() || !(isNameChar(text.at(name)) && !text.at(name).isDigit()))
            return QString();
        qsizetype end = name;
        while (end < text.size() && isNameChar(text.at(end)))
            ++end;
        return text.mid(name, end - name).toString();
    }
    return QString();
}

namespace {

// The end of a quoted text or name starting at from (the opening quote), or -1.
qsizetype closingQuote(const QString& sql, qsizetype from, QChar close)
{
    for (qsizetype i = from + 1; i < sql.size(); ++i) {
        if (sql.at(i) == close) {
            if (close == u'\'' && i + 1 < sql.size() && sql.at(i + 1) == u'\'') {
                ++i; // a doubled apostrophe inside a text
                continue;
            }
            return i;
        }
    }
    return -1;
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'.';
}

} // namespace

QString parameterizeLiterals(const QString& sql, QVariantList& values,
                             const QString& textPlaceholder)
{
    QString out;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype copied = 0; // sql up to here is in out
    qsizetype i = 0;
    const auto replace = [&](qsizetype from, qsizetype to, const QString& placeholder) {
        out += QStringView(sql).mid(copied, from - copied);
        out += placeholder;
        copied = to;
    };
    static const QString mark = QStringLiteral("?");
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == u'\'' || c == u'[' || c == u'"') {
            const qsizetype end = closingQuote(sql, i, c == u'[' ? QChar(u']') : c);
            if (end < 0)
                return sql; // not a statement this understands: leave it alone
            i = end + 1;
            continue;
        }
        const bool notEqual = c == u'<' && i + 1 < n && sql.at(i + 1) == u'>';
        if (c != u'=' && !notEqual) {
            ++i;
            continue;
        }
        const qsizetype opEnd = i + (notEqual ? 2 : 1);
        qsizetype k = opEnd;
        while (k < n && sql.at(k) == u' ')
            ++k;
        if (k < n && sql.at(k) == u'\'') {
            const qsizetype end = closingQuote(sql, k, u'\'');
            if (end < 0)
                return sql;
            QString text = sql.mid(k + 1, end - k - 1);
            text.replace(QStringLiteral("''"), QStringLiteral("'"));
            values.append(text);
            replace(opEnd, end + 1, textPlaceholder);
            i = end + 1;
            continue;
        }
        qsizetype e = k;
        if (e < n && sql.at(e) == u'-')
            ++e;
        const qsizetype digits = e;
        while (e < n && sql.at(e).isDigit() && sql.at(e).unicode() < 128)
            ++e;
        bool ok = false;
        const qlonglong number = e > digits && (e == n || !isWordChar(sql.at(e)))
                                     ? sql.mid(k, e - k).toLongLong(&ok)
                                     : 0;
        if (ok) {
            if (number >= std::numeric_limits<qint32>::min() &&
                number <= std::numeric_limits<qint32>::max())
                values.append(QVariant(qint32(number)));
            else
                values.append(QVariant(number));
            replace(opEnd, e, mark);
            i = e;
            continue;
        }
        i = opEnd;
    }
    if (copied == 0)
        return sql;
    out += QStringView(sql).mid(copied);
    return out;
}

} // namespace morv
