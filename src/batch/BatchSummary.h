#pragma once

#include "RunStatistics.h"

#include <QStringList>

namespace morv {

// The lines the batch converter prints on stderr after a run: per phase what became of the
// lines and how many statements they cost, then the wall time.
QStringList batchSummary(const RunStatistics& statistics, qint64 wallMilliseconds);

} // namespace morv
