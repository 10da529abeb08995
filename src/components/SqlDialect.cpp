#include "SqlDialect.h"

#include <QRegularExpression>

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

} // namespace morv
