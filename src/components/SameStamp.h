#pragma once

#include <QDateTime>

namespace morv {

// Whether two stamps are written the same: the same moment, read in the same way. Cheap for
// local times, which a comparison of their offsets from UTC would look up in the time zone
// files each time.
bool sameStamp(const QDateTime& a, const QDateTime& b);

} // namespace morv
