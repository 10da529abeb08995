#include "LineAccounting.h"

#include "LineSets.h"
#include "RunStatistics.h"
#include "UserInteraction.h"

namespace morv {

void accountRejectedLine(PassFrame& frame, const SetLine& line, SkipReason reason,
                         LineResult result)
{
    ++frame.stats.skipped;
    frame.host.interaction().beep();
    frame.host.lineSkipped(frame.path, line.number, reason, line.raw);
    result.outcome = LineOutcome::Rejected;
    frame.decided.add(std::move(result));
}

void accountAddressLine(PassFrame& frame, LineResult result, IdentityOutcome outcome,
                        qint32 addressKey, bool reKeyed, qint64 addressLine)
{
    PhaseStatistics& stats = frame.stats;
    switch (outcome) {
    case IdentityOutcome::Skip:
        ++stats.convertedBefore;
        result.outcome = LineOutcome::ConvertedBefore;
        frame.decided.add(std::move(result));
        break;
    case IdentityOutcome::Deferred:
        // Decided in the second pass, under this line's number.
        ++stats.deferred;
        frame.deferredFrom.append(addressLine);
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
        break;
    case VehicleOutcome::OwnerKeyNotNumeric:
        ++stats.skipped;
        frame.host.lineSkipped(frame.path, line.number, SkipReason::KeyNotNumeric, line.raw);
        result.outcome = LineOutcome::Rejected;
        break;
    case VehicleOutcome::OwnerNotFound:
        ++stats.withoutOwner;
        result.outcome = LineOutcome::WithoutOwner;
        break;
    case VehicleOutcome::AlreadyImported:
        ++stats.importedBefore;
        result.outcome = LineOutcome::VehicleImportedBefore;
        break;
    }
    frame.decided.add(std::move(result));
}

} // namespace morv
