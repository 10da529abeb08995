#include "LineAccounting.h"

#include "LineSets.h"
#include "RepeatedLines.h"
#include "RunStatistics.h"
#include "UserInteraction.h"

namespace morv {

namespace {

// Also into the reject file, once the batch is stored; a batch done again drops its entries
// with its results.
void addRejected(PassFrame& frame, const SetLine& line, SkipReason reason, LineResult result)
{
    result.outcome = LineOutcome::Rejected;
    frame.decided.addRejected(std::move(result), frame.path, line.number, reason, line.raw);
}

} // namespace

void accountBadLine(PassFrame& frame, const SetLine& line, LineResult result,
                    const QStringList& reasons, FailureNumber number)
{
    if (!frame.badLines.setsAside(frame.setAside()))
        throw frame.badLines.endOfRun(line.number, reasons, number, frame.setAside());
    accountSetAsideLine(frame, line, std::move(result), reasons);
}

void accountSetAsideLine(PassFrame& frame, const SetLine& line, LineResult result,
                         const QStringList& reasons)
{
    ++frame.stats.setAside;
    result.outcome = LineOutcome::SetAside;
    result.reason = BadLines::reasonText(reasons);
    frame.output.writeLog(BadLines::logLine(result.file, result.lineNumber, result.reason));
    frame.decided.addSetAside(std::move(result), line.raw);
}

void accountRejectedLine(PassFrame& frame, const SetLine& line, SkipReason reason,
                         LineResult result)
{
    ++frame.stats.skipped;
    frame.host.interaction().beep();
    addRejected(frame, line, reason, std::move(result));
}

namespace {

// A line its own file has taken the place of: told apart from one an earlier run converted,
// and named in the reject file.
bool accountedAsRepeated(PassFrame& frame, const SetLine& line, LineResult& result,
                         qint64 earlierLine, LineOutcome outcome)
{
    if (earlierLine == 0)
        return false;
    ++frame.stats.repeated;
    result.outcome = outcome;
    result.firstLine = earlierLine;
    frame.decided.addRepeated(std::move(result), line.raw);
    return true;
}

} // namespace

void accountAddressLine(PassFrame& frame, const SetLine& line, LineResult result, qint32 exportKey,
                        IdentityOutcome outcome, qint32 addressKey, bool reKeyed)
{
    PhaseStatistics& stats = frame.stats;
    // Every line with a key is noted in the first pass, whatever becomes of it.
    const qint64 earlierLine = frame.repeated.earlierAddressLine(exportKey, result.lineNumber);
    switch (outcome) {
    case IdentityOutcome::Skip:
        // Where the line went, found by its marker: a re-keyed address under its new key.
        result.orbKey = addressKey;
        if (!accountedAsRepeated(frame, line, result, earlierLine, LineOutcome::RepeatedKey)) {
            ++stats.convertedBefore;
            result.outcome = LineOutcome::ConvertedBefore;
            frame.decided.add(std::move(result));
        }
        break;
    case IdentityOutcome::Deferred:
        // Decided in the second pass, under this line's number.
        ++stats.deferred;
        frame.deferredFrom.append(result.lineNumber);
        break;
    case IdentityOutcome::Import:
        result.orbKey = addressKey;
        if (reKeyed) {
            ++stats.reKeyed;
            result.outcome = LineOutcome::NewKey;
        }
        frame.decided.add(std::move(result));
        ++stats.imported;
        break;
    }
}

void accountVehicleLine(PassFrame& frame, const SetLine& line, LineResult result,
                        VehicleOutcome outcome, qint32 vehicleKey)
{
    PhaseStatistics& stats = frame.stats;
    switch (outcome) {
    case VehicleOutcome::Imported:
        ++stats.imported;
        result.orbKey = vehicleKey;
        frame.repeated.vehicleWritten(vehicleKey, line.number);
        break;
    case VehicleOutcome::OwnerKeyNotNumeric:
        ++stats.skipped;
        addRejected(frame, line, SkipReason::KeyNotNumeric, std::move(result));
        return;
    case VehicleOutcome::OwnerNotFound:
        ++stats.withoutOwner;
        result.outcome = LineOutcome::WithoutOwner;
        break;
    case VehicleOutcome::AlreadyImported:
        result.orbKey = vehicleKey;
        if (accountedAsRepeated(frame, line, result,
                                frame.repeated.earlierVehicleLine(vehicleKey, line.number),
                                LineOutcome::RepeatedVehicle))
            return;
        ++stats.importedBefore;
        result.outcome = LineOutcome::VehicleImportedBefore;
        break;
    }
    frame.decided.add(std::move(result));
}

} // namespace morv
