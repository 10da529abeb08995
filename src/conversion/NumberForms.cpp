#include "NumberForms.h"

#include "Failure.h"

#include <QLocale>
#include <cmath>

namespace morv {

namespace {

// The text the old program showed when a counter box held something that is not a number.
const QString counterNotNumericText = QStringLiteral("Typen unverträglich");

// Counters stay far below this; up to here a double holds every whole number exactly, so
// the digits are written out in full rather than in exponent form.
constexpr double exactWholeLimit = 9007199254740992.0; // 2^53

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QString withoutBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QString withSignPosition(qint64 value)
{
    // Str$ of the old program: the place of the sign is a blank for zero and positive numbers.
    if (value < 0)
        return QString::number(value);
    return QLatin1Char(' ') + QString::number(value);
}

QString formatZero(qint64 value)
{
    return QString::number(value);
}

QString plainDecimal(qint64 value)
{
    return QString::number(value);
}

QString incrementedCounter(const QString& text)
{
    return adjustedCounter(text, 1);
}

QString adjustedCounter(const QString& text, qint64 delta)
{
    // The counter box's text is read as a double, as the old program's arithmetic on the
    // box did. Only the C locale's form is accepted: the program itself only ever writes
    // whole numbers there, and a group separator would make "1,5" mean something else.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = c.toDouble(withoutBlanks(text), &ok);
    if (!ok || !std::isfinite(value))
        throw Failure(FailureNumber::Runtime, counterNotNumericText);

    const double next = value + double(delta);
    if (next == std::floor(next) && std::fabs(next) < exactWholeLimit)
        return QString::number(static_cast<qint64>(next));
    return QString::number(next, 'g', QLocale::FloatingPointShortest);
}

} // namespace morv
