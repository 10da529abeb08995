#pragma once

#include <cstdio>

class QString;

namespace morv {

struct BatchOptions;

// morvtoorb-batch --undo: takes back what earlier runs imported for the company, the log on
// stdout and in LOG.txt, UNDO.csv in the work folder, messages and the summary on stderr.
// Exit status 0 when it completed, 2 when a failure ended it, 3 when start-up failed.
int runBatchUndo(const BatchOptions& options, const QString& workFolder, std::FILE* out,
                 std::FILE* err);

} // namespace morv
