#pragma once

#include "RunStatistics.h"

#include <QString>
#include <optional>

namespace morv {

class Failure;
class LineReader;
struct PassFrame;
struct SetLine;

// Where the batch in hand began: its first unit's first line, and what the pass had written
// and tallied before it. A batch lost to a conflict over locks with another client (a
// deadlock, a lock waited for in vain) is done again from there, a few times, before the run
// gives up; the lines before it are stored already, or only looked things up. The counters
// move only once a batch is stored.
struct BatchStart {
    qint64 lineNumber = 0; // of the line before it
    qint64 offset = 0;     // in the input, of its first byte
    qint64 deferralSize = 0;
    qsizetype deferredLines = 0;
    PhaseStatistics stats;
    qsizetype decidedLines = 0;
};

// Begins a unit of lines (one line, or a set) whose first line is given. Outside a batch, the
// batch begins with it should it write, and a conflict over locks before it does is met again
// there. statsBefore: the pass's statistics before the unit's first line was tallied.
void beginUnit(PassFrame& frame, const SetLine& first, const PhaseStatistics& statsBefore);

// Puts the pass back where the batch began, its transaction given up before: the input, the
// deferral file, the statistics and the results; logs why.
void returnToBatchStart(PassFrame& frame, LineReader& input, const Failure& failure);

} // namespace morv
