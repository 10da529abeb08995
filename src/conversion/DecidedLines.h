#pragma once

#include "ConversionHost.h"

#include <QStringList>
#include <algorithm>

namespace morv {

// The results of the lines of the batch in hand. They reach the host once the batch is
// stored, so what the front ends record matches what the database holds, after a failure
// too.
class DecidedLines {
public:
    explicit DecidedLines(ConversionHost& host) : host_(host) {}

    void add(LineResult result) { pending_.append(std::move(result)); }
    qsizetype pendingLines() const { return pending_.size(); }
    // The lines after the first count are decided again.
    void dropLinesSince(qsizetype count) { pending_.resize(std::min(count, pending_.size())); }
    // The batch is stored (in a trial run: would be): its lines go to the host.
    void handOver();
    // The batch is lost: the lines that wrote nothing still did what they did; the others
    // are converted by the next run.
    void handOverUnwritten() noexcept;

private:
    ConversionHost& host_;
    QList<LineResult> pending_;
};

// The name an address line stands for: first name and surname of its first contact person,
// the surname alone for a firm.
QString addressName(const QStringList& fields);

} // namespace morv
