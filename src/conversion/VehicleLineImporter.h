#pragma once

#include "RowContext.h"
#include "TargetFit.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace morv {

class SetEffects;
class UserInteraction;

enum class VehicleOutcome { Imported, OwnerKeyNotNumeric, OwnerNotFound, AlreadyImported };

// What the vehicle steps get from the run for one line.
struct VehicleLineContext {
    RowContext rows;
    UserInteraction& interaction;
    std::function<void(const QString&)> writeLog;
    qint32 selectedCompanyId;
    qint32 defaultStaffId;
    // FahrFahrzeugID of the vehicle the line imported, for the run's record of the line; of
    // a vehicle imported before, the one the duplicate check found.
    qint32 vehicleKey = 0;
};

// One vehicle line of a set: its six decoded fields, quotes stripped, and its place in the
// set, under which its log lines and beeps are kept.
struct VehicleSetLine {
    qsizetype at;
    QStringList fields;
};

struct VehicleSetOutcome {
    VehicleOutcome outcome = VehicleOutcome::OwnerKeyNotNumeric;
    // FahrFahrzeugID of an imported vehicle; of one imported before, of the row the duplicate
    // check found, or the row an earlier line of the set writes.
    qint32 vehicleKey = 0;
};

// What the vehicle steps get from the run for a set of lines.
struct VehicleSetContext {
    RowContext rows;
    UserInteraction& interaction;
    SetEffects& effects;
    qint32 selectedCompanyId;
    qint32 defaultStaffId;
};

// What the check of a line's values against the target needs.
struct ValueCheckContext {
    const TargetColumns& target;
    const DatabaseBackend& backend;
    RowContext rows;
    qint32 selectedCompanyId;
    qint32 defaultStaffId;
};

// The vehicle side of a run: owner lookup, duplicate check and the rows of one vehicle line.
// The run counts the vehicle when the outcome is Imported.
class VehicleLineImporter {
public:
    virtual ~VehicleLineImporter() = default;
    // fields: the six decoded fields, quotes stripped.
    virtual VehicleOutcome importVehicle(const QStringList& fields, VehicleLineContext& line) = 0;
    // The lines of one set at once: the outcomes, log lines, beeps and rows that importVehicle
    // gives them one after the other, the log lines and beeps kept in the set's effects. No
    // value when the lines cannot go as a set and nothing was written: they then go one by
    // one. This one imports them one by one inside the set.
    virtual std::optional<QList<VehicleSetOutcome>>
    importVehicles(const QList<VehicleSetLine>& lines, VehicleSetContext& set);
    // The check of a vehicle line's values against the target's columns, before anything of the
    // line is sent; none where the lines are not checked.
    virtual std::unique_ptr<LineCheck> valueCheck(const ValueCheckContext& context) const
    {
        Q_UNUSED(context)
        return nullptr;
    }
};

} // namespace morv
