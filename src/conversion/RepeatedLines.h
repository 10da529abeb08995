#pragma once

#include "ConversionHost.h"
#include "FirstLines.h"

#include <QStringList>

namespace morv {

// Which lines of a run repeat an earlier line of their own file: an export key met before in
// DebiAddr, a vehicle (owner key, plate and chassis number, as its marker holds them) met
// before in DebiFzg. Such a line is decided as always (converted before, imported before);
// this tells the report that it was its own file that took its place.
class RepeatedLines {
public:
    // The earlier DebiAddr line with the export key, 0 when line is the first one with it.
    qint64 earlierAddressLine(qint32 exportKey, qint64 line);
    // The same for a vehicle line's six fields.
    qint64 earlierVehicleLine(const QStringList& fields, qint64 line);
    // The address keys are not needed once the address passes are over.
    void addressPassesDone() { addresses_.clear(); }

private:
    FirstLines<qint32> addresses_;
    // A vehicle's marker, kept as its 64-bit hash.
    FirstLines<quint64> vehicles_;
};

// What the reports say of a repeated line: "doppelter Schlüssel in DebiAddr, Zeile 3".
QString repeatedLineText(const LineResult& line);

} // namespace morv
