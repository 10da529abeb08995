#pragma once

#include "VehicleLineImporter.h"

namespace morv {

class DbRecordset;

inline constexpr qint16 vehicleKind = -85; // FahrArt of every vehicle

struct MakeAndType {
    QString make;
    QString type;
};
// Field 2 split at its first blank: "VW Golf GTI" gives "VW" and "Golf GTI".
MakeAndType splitMakeAndType(const QString& field);

// The Fahrzeuge row, added through the duplicate check's recordset, which then stands on it
// so the following rows can read the new FahrFahrzeugID.
void writeVehicleRecord(DbRecordset& vehicle, const QStringList& fields, const QString& marker,
                        VehicleLineContext& line);

} // namespace morv
