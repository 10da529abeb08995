#pragma once

#include <QString>

namespace morv {

class ConversionRecord;
class UndoRecord;
struct RunStatistics;
struct UndoStatistics;

// What a front end without a summary of its own (the window) says after the text of a run's
// final message: what the run counted, as the batch converter's summary counts it, which report
// holds each line, and the run's folder. Starts with an empty line.
QString conversionEndText(const RunStatistics& statistics, const ConversionRecord& record);
QString undoEndText(const UndoStatistics& statistics, const UndoRecord& record);

} // namespace morv
