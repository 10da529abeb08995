#include "RecordStamps.h"

#include "NumberForms.h"

namespace morv {

QString addressMarker(qint32 exportKey)
{
    // Number format "0" written in place, one allocation: a marker is made for every key
    // that a set looks up or writes.
    const bool negative = exportKey < 0;
    quint32 rest = negative ? 0u - quint32(exportKey) : quint32(exportKey);
    char16_t digits[10];
    qsizetype count = 0;
    do {
        digits[count++] = char16_t(u'0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    QString marker(count + (negative ? 3 : 2), Qt::Uninitialized);
    QChar* out = marker.data();
    *out++ = u'/';
    if (negative)
        *out++ = u'-';
    while (count > 0)
        *out++ = digits[--count];
    *out = u'/';
    return marker;
}

QString companyLinkMarker(qint32 companyId, qint32 exportKey)
{
    return u'/' + formatZero(companyId) + u'/' + formatZero(exportKey) + u'/';
}

} // namespace morv
