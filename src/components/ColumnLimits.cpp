#include "ColumnLimits.h"

#include <limits>

namespace morv {

namespace {

const QString dateForm = QStringLiteral("dd.MM.yyyy");

qint64 codePoints(QStringView text)
{
    qint64 n = text.size();
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text[i].isLowSurrogate() && text[i - 1].isHighSurrogate())
            --n;
    }
    return n;
}

qint64 utf8Bytes(QStringView text)
{
    qint64 n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80)
            n += 1;
        else if (c < 0x800)
            n += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            n += 4;
            ++i;
        } else
            n += 3;
    }
    return n;
}

} // namespace

ColumnLimits ColumnLimits::text(QString type, std::optional<qint64> width, TextMeasure measure,
                                bool refusesNul)
{
    ColumnLimits limits;
    limits.kind = Kind::Text;
    limits.type = std::move(type);
    limits.width = width;
    limits.measure = measure;
    limits.refusesNul = refusesNul;
    return limits;
}

ColumnLimits ColumnLimits::number(QString type, qint64 least, qint64 most)
{
    ColumnLimits limits;
    limits.kind = Kind::Number;
    limits.type = std::move(type);
    limits.least = least;
    limits.most = most;
    return limits;
}

ColumnLimits ColumnLimits::signedNumber(QString type, int bytes)
{
    switch (bytes) {
    case 2:
        return number(std::move(type), std::numeric_limits<qint16>::min(),
                      std::numeric_limits<qint16>::max());
    case 4:
        return number(std::move(type), std::numeric_limits<qint32>::min(),
                      std::numeric_limits<qint32>::max());
    default:
        break;
    }
    return number(std::move(type), std::numeric_limits<qint64>::min(),
                  std::numeric_limits<qint64>::max());
}

ColumnLimits ColumnLimits::date(QString type, QDate earliest, QDate latest)
{
    ColumnLimits limits;
    limits.kind = Kind::Date;
    limits.type = std::move(type);
    limits.earliest = earliest;
    limits.latest = latest;
    return limits;
}

ColumnLimits ColumnLimits::other(QString type)
{
    ColumnLimits limits;
    limits.type = std::move(type);
    return limits;
}

MeasuredLength ColumnLimits::measured(QStringView text) const
{
    switch (measure) {
    case TextMeasure::Characters:
        return {codePoints(text), false};
    case TextMeasure::Utf16Units:
        return {text.size(), false};
    case TextMeasure::Utf8Bytes:
        return {utf8Bytes(text), true};
    case TextMeasure::SqliteLength:
        if (text.contains(QChar(0)))
            return {utf8Bytes(text), true};
        return {codePoints(text), false};
    }
    return {text.size(), false};
}

bool ColumnLimits::fits(QStringView text) const
{
    if (!width)
        return true;
    // Every line's texts come here: most are far shorter than their column, in any measure
    // (UTF-8 takes at most three bytes for a UTF-16 unit).
    const qint64 units = text.size();
    const bool inCharacters =
        measure == TextMeasure::Characters || measure == TextMeasure::Utf16Units;
    if (units <= *width && (inCharacters || units * 3 <= *width))
        return true;
    return measured(text).length <= *width;
}

bool ColumnLimits::holdsAnyText(qint64 units, bool mayHoldNul) const
{
    if (refusesNul && mayHoldNul)
        return false;
    if (!width)
        return true;
    // A UTF-16 unit is at most one character and at most three bytes of UTF-8.
    const bool inBytes =
        measure == TextMeasure::Utf8Bytes || (measure == TextMeasure::SqliteLength && mayHoldNul);
    return (inBytes ? units * 3 : units) <= *width;
}

bool ColumnLimits::fits(QDate date) const
{
    return (!earliest.isValid() || date >= earliest) && (!latest.isValid() || date <= latest);
}

bool ColumnLimits::limitsExportValues() const
{
    switch (kind) {
    case Kind::Text:
        return width.has_value() || refusesNul;
    case Kind::Number:
        return least > std::numeric_limits<qint32>::min() ||
               most < std::numeric_limits<qint32>::max();
    case Kind::Date:
        return (earliest.isValid() && earliest > QDate(1900, 1, 1)) ||
               (latest.isValid() && latest < QDate(9999, 12, 31));
    case Kind::Other:
        break;
    }
    return false;
}

QString ColumnLimits::limitText(bool inBytes) const
{
    switch (kind) {
    case Kind::Text:
        if (!width)
            return QString();
        return QStringLiteral("%1 %2").arg(*width).arg(inBytes || measure == TextMeasure::Utf8Bytes
                                                           ? QStringLiteral("Bytes")
                                                           : QStringLiteral("Zeichen"));
    case Kind::Number:
        return QStringLiteral("%1 bis %2").arg(least).arg(most);
    case Kind::Date:
        if (!earliest.isValid() && !latest.isValid())
            return QString();
        return QStringLiteral("%1 bis %2")
            .arg(earliest.isValid() ? earliest.toString(dateForm) : QString(),
                 latest.isValid() ? latest.toString(dateForm) : QString());
    case Kind::Other:
        break;
    }
    return QString();
}

} // namespace morv
