#pragma once

#include "RowContext.h"

#include <QStringList>
#include <functional>

namespace morv {

class UserInteraction;

enum class VehicleOutcome { Imported, OwnerKeyNotNumeric, OwnerNotFound, AlreadyImported };

// What the vehicle steps get from the run for one line.
struct VehicleLineContext {
    RowContext rows;
    UserInteraction& interaction;
    std::function<void(const QString&)> writeLog;
    qint32 selectedCompanyId;
    qint32 defaultStaffId;
    // FahrFahrzeugID of the vehicle the line imported, for the run's record of the line.
    qint32 vehicleKey = 0;
};

// The vehicle side of a run: owner lookup, duplicate check and the rows of one vehicle line.
// The run counts the vehicle when the outcome is Imported.
class VehicleLineImporter {
public:
    virtual ~VehicleLineImporter() = default;
    // fields: the six decoded fields, quotes stripped.
    virtual VehicleOutcome importVehicle(const QStringList& fields, VehicleLineContext& line) = 0;
};

} // namespace morv
