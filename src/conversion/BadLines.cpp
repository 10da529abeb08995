#include "BadLines.h"

#include <QDir>

namespace morv {

namespace {

const QString lineText = QStringLiteral("Zeile %1: %2");
const QString storedText =
    QStringLiteral(" Die Zeilen davor sind gespeichert; ein Lauf nach der Korrektur setzt hier "
                   "fort.");
const QString tooManyText = QStringLiteral("Mehr als %1 %2, der Lauf endet hier. ");
const QString tooFewFieldsText = QStringLiteral("nur %1 von 15 Feldern");

} // namespace

bool BadLines::setsAside(qint64 setAsideBefore) const
{
    if (!choice_.setAside && !trial_)
        return false;
    return !choice_.mostSetAside || setAsideBefore < *choice_.mostSetAside;
}

Failure BadLines::endOfRun(qint64 lineNumber, const QStringList& reasons, FailureNumber number,
                           qint64 setAsideBefore)
{
    endedRun_ = true;
    QString text = lineText.arg(lineNumber).arg(reasonText(reasons)) + u'.';
    if (choice_.setAside || trial_)
        text = tooManyText.arg(linesText(setAsideBefore), setAsideWord()) + text;
    // A trial run stores nothing in any case, and says so at its end.
    if (!trial_)
        text += storedText;
    return Failure(number, text);
}

QString BadLines::reasonText(const QStringList& reasons)
{
    return reasons.join(QStringLiteral("; "));
}

QString BadLines::tooFewFields(qsizetype fields)
{
    return tooFewFieldsText.arg(fields);
}

QString BadLines::logLine(const QString& file, qint64 lineNumber, const QString& reason)
{
    return QStringLiteral("Zeile %1 von %2 %3: %4")
        .arg(lineNumber)
        .arg(QDir::toNativeSeparators(file), setAsideWord(), reason);
}

QString BadLines::linesText(qint64 lines)
{
    return lines == 1 ? QStringLiteral("1 Zeile") : QStringLiteral("%1 Zeilen").arg(lines);
}

QString BadLines::setAsideWord()
{
    return QStringLiteral("ausgelassen (fehlerhaft)");
}

} // namespace morv
