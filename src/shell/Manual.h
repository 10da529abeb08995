#pragma once

#include <QString>

namespace morv {

// Where the user's guide HANDBUCH.md is for the program in programFolder: beside the program,
// as the Windows package and its setup put it, or in docs/ of the source tree above a build
// folder (a build of its own, or one installed with the guide under share/doc/morvtoorb).
// Empty when there is none.
QString manualPath(const QString& programFolder);

inline constexpr const char* manualFileName = "HANDBUCH.md";

} // namespace morv
