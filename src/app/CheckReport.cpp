#include "DatabaseCheck.h"

#include <algorithm>

namespace morv {

namespace {

using Group = CheckFinding::Group;
using Grade = CheckFinding::Grade;

constexpr Group groupsInOrder[] = {Group::Server,  Group::StatementForms, Group::Comparison,
                                   Group::Tables,  Group::Rights,         Group::EarlierImports,
                                   Group::Company, Group::WriteTest};

const QString readyText = QStringLiteral("Bereit für die Konvertierung.");
const QString notReadyText = QStringLiteral("Nicht bereit: %1 Befunde verhindern einen Lauf.");
const QString notReadyOneText = QStringLiteral("Nicht bereit: 1 Befund verhindert einen Lauf.");

// The marks line up: the longest is "Warnung".
constexpr qsizetype markWidth = 9;

} // namespace

void CheckReport::add(Group group, Grade grade, const QString& text)
{
    // One finding, one line, whatever a server's message holds.
    QString line = text;
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "))
        .replace(u'\n', u' ')
        .replace(u'\r', u' ');
    findings_.append({group, grade, line});
}

qsizetype CheckReport::blocking() const
{
    return std::count_if(findings_.cbegin(), findings_.cend(),
                         [](const CheckFinding& f) { return f.grade == Grade::Error; });
}

QString CheckReport::summary() const
{
    const qsizetype n = blocking();
    if (n == 0)
        return readyText;
    return n == 1 ? notReadyOneText : notReadyText.arg(n);
}

QStringList CheckReport::lines() const
{
    QStringList lines;
    for (const Group group : groupsInOrder) {
        bool titled = false;
        for (const CheckFinding& finding : findings_) {
            if (finding.group != group)
                continue;
            if (!titled)
                lines << title(group);
            titled = true;
            lines << QStringLiteral("  ") + mark(finding.grade).leftJustified(markWidth) +
                         finding.text;
        }
    }
    lines << summary();
    return lines;
}

QString CheckReport::title(Group group)
{
    switch (group) {
    case Group::Server:
        return QStringLiteral("Server");
    case Group::StatementForms:
        return QStringLiteral("Anweisungsformen");
    case Group::Comparison:
        return QStringLiteral("Vergleich");
    case Group::Tables:
        return QStringLiteral("Tabellen");
    case Group::Rights:
        return QStringLiteral("Rechte");
    case Group::EarlierImports:
        return QStringLiteral("frühere Importe");
    case Group::Company:
        return QStringLiteral("Mandant");
    case Group::WriteTest:
        return QStringLiteral("Schreibprobe");
    }
    return QString();
}

QString CheckReport::mark(Grade grade)
{
    switch (grade) {
    case Grade::Ok:
        return QStringLiteral("OK");
    case Grade::Note:
        return QStringLiteral("Hinweis");
    case Grade::Warning:
        return QStringLiteral("Warnung");
    case Grade::Error:
        return QStringLiteral("Fehler");
    }
    return QString();
}

} // namespace morv
