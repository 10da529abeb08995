#pragma once

#include <QString>

namespace morv {

// The first log line and the last summary line of a trial run, conversion and undo alike.
inline QString trialRunText()
{
    return QStringLiteral("Probelauf: nichts wurde gespeichert");
}

} // namespace morv
