#pragma once

#include "RunStatistics.h"

#include <QStringList>

namespace morv {

// The lines the batch converter prints on stderr after a run: per phase what became of the
// lines and how many statements they cost, then the wall time.
QStringList batchSummary(const RunStatistics& statistics, qint64 wallMilliseconds);

// A number as a German text reads it: a decimal comma, no grouping ("0,8").
QString germanDecimal(double value, int decimals);
// A time in seconds for a person: three significant digits, at least one decimal ("0,214 s",
// "4,27 s", "41,6 s", "416,2 s").
QString secondsText(qint64 milliseconds);

} // namespace morv
