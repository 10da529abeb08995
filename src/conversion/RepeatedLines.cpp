#include "RepeatedLines.h"

namespace morv {

namespace {
const QString repeatedKeyText = QStringLiteral("doppelter Schlüssel in DebiAddr, Zeile %1");
const QString repeatedVehicleText = QStringLiteral("doppeltes Fahrzeug in DebiFzg, Zeile %1");
} // namespace

qint64 RepeatedLines::earlierAddressLine(qint32 exportKey, qint64 line)
{
    const qint64 first = addresses_.noteOrFind(exportKey, line);
    // A line deferred to the second pass was noted under its own line in the first.
    return first == line ? 0 : first;
}

void RepeatedLines::vehicleWritten(qint32 vehicleKey, qint64 line)
{
    // A row just written is new to the database: a line noted under its key before wrote a
    // row that a rolled-back batch took back.
    vehicles_.note(vehicleKey, line);
}

qint64 RepeatedLines::earlierVehicleLine(qint32 vehicleKey, qint64 line)
{
    const qint64 first = vehicles_.noteOrFind(vehicleKey, line);
    return first == line ? 0 : first;
}

QString repeatedLineText(const LineResult& line)
{
    return (line.outcome == LineOutcome::RepeatedVehicle ? repeatedVehicleText : repeatedKeyText)
        .arg(line.firstLine);
}

} // namespace morv
