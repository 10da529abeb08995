#include "RecordStamps.h"

#include <QStringView>

namespace morv {

namespace {

// Number format "0" appended in place: a marker is made for every key that a set looks up or
// writes, and a number and joined texts would cost an allocation each.
void appendZero(QString& text, qint32 value)
{
    const bool negative = value < 0;
    quint32 rest = negative ? 0u - quint32(value) : quint32(value);
    char16_t digits[11];
    qsizetype first = std::size(digits);
    do {
        digits[--first] = char16_t(u'0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (negative)
        digits[--first] = u'-';
    text += QStringView(digits + first, std::size(digits) - first);
}

} // namespace

QString addressMarker(qint32 exportKey)
{
    QString marker;
    marker.reserve(13);
    marker += u'/';
    appendZero(marker, exportKey);
    marker += u'/';
    return marker;
}

QString companyLinkMarker(qint32 companyId, qint32 exportKey)
{
    QString marker;
    marker.reserve(25);
    marker += u'/';
    appendZero(marker, companyId);
    marker += u'/';
    appendZero(marker, exportKey);
    marker += u'/';
    return marker;
}

} // namespace morv
