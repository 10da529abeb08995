/*
 * Compares kind and moment first, then the offset or zone where one exists.
 */
#include "SameStamp.h"

#include <QTimeZone>

namespace morv {

bool sameStamp(const QDateTime& a, const QDateTime& b)
{
    if (a.timeSpec() != b.timeSpec() || a != b)
        return false;
    switch (a.timeSpec()) {
    case Qt::OffsetFromUTC:
        // 12:00+02:00 and 11:00+01:00 are one moment, yet differ here.
        return a.offsetFromUtc() == b.offsetFromUtc();
    case Qt::TimeZone:
        return a.timeZone() == b.timeZone();
    default:
        return true;
    }
}

} // namespace morv
