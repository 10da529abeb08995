#pragma once

#include <QString>

namespace morv {

// What the batch converter says on stderr of the record a run left.

// That the latest run's copy of a report could not be written in the work folder, and why where
// another program holds it; empty when it was written.
QString copyNotWrittenLine(bool written, const QString& path);
// Why a file of the run could not be written, where another program holds it (Windows).
QString heldBy(const QString& path);

} // namespace morv
