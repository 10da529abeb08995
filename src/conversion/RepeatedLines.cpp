#include "RepeatedLines.h"

#include <QHashFunctions>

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

qint64 RepeatedLines::earlierVehicleLine(const QStringList& fields, qint64 line)
{
    // The text of the vehicle marker: two lines with the same marker are the same vehicle.
    const QString marker = u'/' + fields.at(0) + u'/' + fields.at(1) + u'/' + fields.at(4) + u'/';
    // Kept as its 64-bit hash: two different vehicles of one file share one with a chance of
    // about one in 10^7 at a million vehicles, and then only the report's word for a line
    // the duplicate check found imported changes, never what is stored.
    const quint64 key =
        quint64(qHashBits(marker.constData(), size_t(marker.size()) * sizeof(QChar)));
    const qint64 first = vehicles_.noteOrFind(key, line);
    return first == line ? 0 : first;
}

QString repeatedLineText(const LineResult& line)
{
    return (line.outcome == LineOutcome::RepeatedVehicle ? repeatedVehicleText : repeatedKeyText)
        .arg(line.firstLine);
}

} // namespace morv
