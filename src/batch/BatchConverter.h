#pragma once

#include <QStringList>
#include <cstdio>

namespace morv {

// morvtoorb-batch: the conversion run of the window, driven from a shell.
// Exit status: 0 the run completed, 1 the input check or the default-staff lookup stopped it
// before it began, 2 a failure ended it, 3 start-up failed (or the command line was wrong, or
// named a company the database lacks), 4 the run completed with bad lines set aside (a trial
// run: found), 130 the person stopped it (Ctrl+C). With --check: 0 the database will take a
// run, 3 it will not.
int runBatchConverter(const QStringList& arguments, const QString& programFolder,
                      std::FILE* out = stdout, std::FILE* err = stderr, std::FILE* in = stdin);

enum BatchExit {
    ExitCompleted = 0,
    ExitNotStarted = 1,
    ExitFailed = 2,
    ExitStartUp = 3,
    ExitSetAside = 4,
    ExitStopped = 130
};

} // namespace morv
