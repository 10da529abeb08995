#pragma once

#include <QString>
#include <cstdio>
#include <optional>

namespace morv {

// --check: the check of the database the stored connect string names, as a person reads it, on
// out. Exit status 0 when a run may begin, 3 when a finding stops it (or nothing is stored to
// check).
int runCheck(std::optional<qint32> company, std::FILE* out, std::FILE* err);

} // namespace morv
