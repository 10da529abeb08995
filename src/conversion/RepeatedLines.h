#pragma once

#include "ConversionHost.h"
#include "FirstLines.h"

#include <QStringList>

namespace morv {

// Which lines of a run repeat an earlier line of their own file: an export key met before in
// DebiAddr, a vehicle met before in DebiFzg. Such a line is decided as always (converted
// before, imported before); this tells the report that it was its own file that took its place.
// Two vehicle lines are the same vehicle when the database finds their markers the same, as
// its duplicate check does: told by the vehicle row (FahrFahrzeugID) a line wrote or found, so
// that a plate in other case is a repeat where the database ignores case, and only there.
class RepeatedLines {
public:
    // The earlier DebiAddr line with the export key, 0 when line is the first one with it.
    qint64 earlierAddressLine(qint32 exportKey, qint64 line);
    // A vehicle line that wrote the vehicle row under the key.
    void vehicleWritten(qint32 vehicleKey, qint64 line);
    // The earlier DebiFzg line that wrote or found the vehicle row the duplicate check found
    // for line, 0 when line is the first one with it.
    qint64 earlierVehicleLine(qint32 vehicleKey, qint64 line);
    // The address keys are not needed once the address passes are over.
    void addressPassesDone() { addresses_.clear(); }

private:
    FirstLines<qint32> addresses_;
    FirstLines<qint32> vehicles_;
};

// What the reports say of a repeated line: "doppelter Schlüssel in DebiAddr, Zeile 3".
QString repeatedLineText(const LineResult& line);

} // namespace morv
