#pragma once

#include <QString>
#include <optional>

namespace morv {

// "/417/" as the conversion writes it into an address-side row: the export key, in number
// format "0". Anything else, "/0417/" or "/ 417/" included, is no marker of the program's.
std::optional<qint32> addressMarkerKey(const QString& createBy);

// "/0815/HH-AB 123/WVWZZZ1JZ3W000001/": owner key, plate and chassis number between slashes,
// as the vehicle pass writes it. Plate and chassis number may hold slashes of their own; the
// owner key, a number, holds none.
bool isVehicleMarker(const QString& createBy);
// The owner key as the export spelled it: "0815" of the marker above.
QString ownerKeyText(const QString& vehicleMarker);

} // namespace morv
