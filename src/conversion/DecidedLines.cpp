/*
 * Passes a batch's results to the host in one call: the whole batch, or for a lost one only the
 * results that are neither Imported nor NewKey.
 */
#include "DecidedLines.h"

namespace morv {

void DecidedLines::handOver()
{
    if (pending_.isEmpty())
        return;
    QList<LineResult> batch;
    // Emptied before the call, so a host that throws is not given the same results twice.
    batch.swap(pending_);
    host_.linesDecided(batch);
}

void DecidedLines::handOverUnwritten() noexcept
{
    try {
        pending_.removeIf([](const LineResult& line) {
            return line.outcome == LineOutcome::Imported || line.outcome == LineOutcome::NewKey;
        });
        handOver();
    } catch (...) {
        // Told on the way out of a failure, which is the one to report.
    }
}

QString addressName(const QStringList& fields)
{
    constexpr int firstName = 5;
    constexpr int surname = 6;
    // Six fields are still too few, as the surname sits at index 6.
    if (fields.size() <= surname)
        return QString();
    if (fields.at(firstName).isEmpty())
        return fields.at(surname);
    if (fields.at(surname).isEmpty())
        return fields.at(firstName);
    return fields.at(firstName) + u' ' + fields.at(surname);
}

} // namespace morv
