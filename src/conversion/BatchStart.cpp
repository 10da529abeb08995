#include "BatchStart.h"

#include "DbConnection.h"
#include "DecidedLines.h"
#include "Failure.h"
#include "HeldLineOutput.h"
#include "LineReader.h"
#include "LineSets.h"
#include "LineTransactions.h"

#include <QDir>
#include <QFile>

namespace morv {

namespace {

const QString repeatedLinesText =
    QStringLiteral("die Zeilen ab Zeile %1 von %2 werden noch einmal konvertiert");

// The deferral file while the first address pass writes it; in the second pass it is read.
QFile* writtenDeferral(const PassFrame& frame)
{
    return frame.pass() == 0 && frame.deferral && frame.deferral->isOpen() ? frame.deferral
                                                                           : nullptr;
}

void markBatchStart(PassFrame& frame, const SetLine& first, const PhaseStatistics& statsBefore)
{
    const qint64 before = first.number - 1;
    frame.repeats.batchBegins(before);
    frame.batchStart = BatchStart{before,
                                  first.offset,
                                  writtenDeferral(frame) ? writtenDeferral(frame)->pos() : 0,
                                  frame.deferredFrom.size(),
                                  statsBefore,
                                  frame.decided.pendingLines()};
}

} // namespace

void beginUnit(PassFrame& frame, const SetLine& first, const PhaseStatistics& statsBefore)
{
    try {
        frame.units.beginUnit();
    } catch (const Failure&) {
        if (!frame.rowContext.connection.inTransaction())
            markBatchStart(frame, first, statsBefore);
        throw;
    }
    if (frame.units.unitUnlocked())
        markBatchStart(frame, first, statsBefore);
}

void returnToBatchStart(PassFrame& frame, LineReader& input, const Failure& failure)
{
    const BatchStart& start = *frame.batchStart;
    input.rewind(start.offset, start.lineNumber);
    if (QFile* deferral = writtenDeferral(frame);
        deferral && deferral->pos() > start.deferralSize) {
        deferral->resize(start.deferralSize);
        deferral->seek(start.deferralSize);
    }
    frame.deferredFrom.resize(start.deferredLines);
    const quint64 statements = frame.stats.statements;
    frame.stats = start.stats;
    frame.stats.statements = statements;
    frame.decided.dropLinesSince(start.decidedLines);
    frame.output.drop();
    frame.lineInHand.reset();
    frame.output.writeLog(frame.repeats.repeat(
        repeatedLinesText.arg(start.lineNumber + 1).arg(QDir::toNativeSeparators(frame.path)),
        failure));
}

} // namespace morv
