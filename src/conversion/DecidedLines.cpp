#include "DecidedLines.h"

namespace morv {

void DecidedLines::addRejected(LineResult result, const QString& file, qint64 lineNumber,
                               SkipReason reason, const QByteArray& rawLine)
{
    rejected_.append(Rejected{pending_.size(), file, lineNumber, reason, rawLine});
    add(std::move(result));
}

void DecidedLines::addRepeated(LineResult result, const QByteArray& rawLine)
{
    rejected_.append(
        Rejected{pending_.size(), result.file, result.lineNumber, std::nullopt, rawLine});
    add(std::move(result));
}

void DecidedLines::addSetAside(LineResult result, const QByteArray& rawLine)
{
    // Named by its result, as a repeated line is; its outcome tells the two apart.
    addRepeated(std::move(result), rawLine);
}

void DecidedLines::dropLinesSince(qsizetype count)
{
    pending_.resize(std::min(count, pending_.size()));
    rejected_.removeIf([count](const Rejected& entry) { return entry.line >= count; });
}

void DecidedLines::tellRejected()
{
    QList<Rejected> rejected;
    rejected.swap(rejected_);
    for (const Rejected& entry : std::as_const(rejected)) {
        if (entry.reason)
            host_.lineSkipped(entry.file, entry.lineNumber, *entry.reason, entry.raw);
        else if (const LineResult& line = pending_.at(entry.line);
                 line.outcome == LineOutcome::SetAside)
            host_.lineSetAside(line, entry.raw);
        else
            host_.lineRepeated(line, entry.raw);
    }
}

void DecidedLines::handOver()
{
    // The reject file first: a front end makes it durable with the report's rows.
    tellRejected();
    if (pending_.isEmpty())
        return;
    QList<LineResult> batch;
    batch.swap(pending_);
    host_.linesDecided(batch);
}

QList<LineResult> DecidedLines::handOverUnwritten() noexcept
{
    QList<LineResult> unclaimed;
    try {
        // Only lines that wrote nothing are in the reject file; their places among the pending
        // results hold until it is told.
        tellRejected();
        const auto written = [](const LineResult& line) {
            return line.outcome == LineOutcome::Imported || line.outcome == LineOutcome::NewKey;
        };
        std::copy_if(pending_.cbegin(), pending_.cend(), std::back_inserter(unclaimed), written);
        pending_.removeIf(written);
        handOver();
    } catch (...) {
        // Told on the way out of a failure, which is the one to report.
    }
    return unclaimed;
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
