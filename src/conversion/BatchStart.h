#pragma once

#include "RunStatistics.h"

#include <QString>
#include <optional>

namespace morv {

class Failure;
class LineReader;
struct PassFrame;
struct SetLine;

// Where the batch in hand began: its first unit's first line, and what the pass had written,
// tallied and counted before it. A batch lost to a conflict over locks with another client
// (a deadlock, a lock waited for in vain) is done again from there, a few times, before the
// run gives up; the lines before it are stored already, or only looked things up.
struct BatchStart {
    qint64 lineNumber = 0; // of the line before it
    qint64 offset = 0;     // in the input, of its first byte
    qint64 deferralSize = 0;
    qsizetype deferredLines = 0;
    PhaseStatistics stats;
    qsizetype decidedLines = 0;
    qint64 counter = 0;
};

// What repeating the batch in hand has come to.
struct BatchRepeats {
    std::optional<BatchStart> start;
    int done = 0; // of the batch that begins there
};

// Begins a unit of lines (one line, or a set) whose first line is given. Outside a batch, the
// batch begins with it should it write, and a conflict over locks before it does is met again
// there. statsBefore: the pass's statistics before the unit's first line was tallied.
void beginUnit(PassFrame& frame, const SetLine& first, const PhaseStatistics& statsBefore);

// Whether the batch in hand may be done again after the failure: a conflict over locks, a batch
// that can be returned to, and repeats left.
bool mayRepeatBatch(const PassFrame& frame, const Failure& failure);

// Puts the pass back where the batch began, its transaction given up before: the input, the
// deferral file, the statistics, the results and the counter; logs why.
void returnToBatchStart(PassFrame& frame, LineReader& input, const Failure& failure);

// Repeats of one batch before the run ends with the conflict's reason.
constexpr int batchRepeats = 3;

} // namespace morv
