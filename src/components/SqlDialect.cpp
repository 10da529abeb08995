#include "SqlDialect.h"

#include <QRegularExpression>
#include <limits>

namespace morv {

QString rewriteForDialect(const QString& sql, SqlDialect dialect)
{
    if (dialect == SqlDialect::SqlServer)
        return sql;
    // "SELECT TOP n rest" becomes "SELECT rest LIMIT n"; square-bracket names SQLite reads as is.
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
    static const QRegularExpression from(
        QStringLiteral(R"(^\s*SELECT\s.*?\sFROM\s+\[?([A-Za-z_][A-Za-z0-9_]*)\]?)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = from.match(source);
    return m.hasMatch() ? m.captured(1) : QString();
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
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == u'\'' || c == u'[' || c == u'"') {
            const qsizetype end = closingQuote(sql, i, c == u'[' ? QChar(u']') : c);
            if (end < 0)
                return sql; // not a statement this understands: leave it alone
            out += QStringView(sql).mid(i, end - i + 1);
            i = end + 1;
            continue;
        }
        const bool notEqual = c == u'<' && i + 1 < n && sql.at(i + 1) == u'>';
        if (c != u'=' && !notEqual) {
            out += c;
            ++i;
            continue;
        }
        const qsizetype opEnd = i + (notEqual ? 2 : 1);
        out += QStringView(sql).mid(i, opEnd - i);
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
            out += textPlaceholder;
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
        const qlonglong number =
            e > digits && (e == n || !isWordChar(sql.at(e))) ? sql.mid(k, e - k).toLongLong(&ok) : 0;
        if (ok) {
            if (number >= std::numeric_limits<qint32>::min() &&
                number <= std::numeric_limits<qint32>::max())
                values.append(QVariant(qint32(number)));
            else
                values.append(QVariant(number));
            out += u'?';
            i = e;
            continue;
        }
        i = opEnd;
    }
    return out;
}

} // namespace morv
