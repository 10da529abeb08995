#include "ImportMarkers.h"

#include "NumberForms.h"

namespace morv {

std::optional<qint32> addressMarkerKey(const QString& createBy)
{
    if (createBy.size() < 3 || createBy.front() != u'/' || createBy.back() != u'/')
        return std::nullopt;
    const QStringView inner = QStringView(createBy).sliced(1, createBy.size() - 2);
    bool ok = false;
    const qint32 key = inner.toInt(&ok);
    // Only the one spelling the conversion writes: no sign before a positive key, no leading
    // zeros, no blanks.
    if (!ok || formatZero(key) != inner)
        return std::nullopt;
    return key;
}

bool isVehicleMarker(const QString& createBy)
{
    if (createBy.size() < 4 || createBy.front() != u'/' || createBy.back() != u'/' ||
        createBy.count(u'/') < 4)
        return false;
    return !ownerKeyText(createBy).isEmpty();
}

QString ownerKeyText(const QString& vehicleMarker)
{
    const qsizetype end = vehicleMarker.indexOf(u'/', 1);
    return end < 0 ? QString() : vehicleMarker.mid(1, end - 1);
}

} // namespace morv
