#pragma once

#include "VehicleLineImporter.h"

#include <memory>

namespace morv {

class DbRecordset;

// The vehicle marker "/" + owner key + "/" + plate + "/" + chassis number + "/", the three
// fields exactly as decoded (leading zeros kept).
QString vehicleMarker(const QStringList& fields);

// The log lines of the decisions.
QString ownerMissingLogLine(const QString& marker);
QString importedBeforeLogLine(const QString& marker);
QString vehicleImportLogLine(const QString& marker);

struct VehicleIdentity {
    VehicleOutcome outcome = VehicleOutcome::OwnerKeyNotNumeric;
    QString marker;
    // The owner's row (its AdreAddrId) and the duplicate check's result, through which the
    // vehicle row is added.
    std::unique_ptr<DbRecordset> owner;
    std::unique_ptr<DbRecordset> vehicle;
};

// Finds the converted owner by its address marker and tells a new vehicle from one
// imported before; logs what it found.
VehicleIdentity settleVehicleIdentity(const QStringList& fields, VehicleLineContext& line);

} // namespace morv
