#pragma once

#include "ConversionHost.h"

#include <QStringList>
#include <algorithm>
#include <optional>

namespace morv {

// The results of the lines of the batch in hand, and their entries in the reject file. They
// reach the host once the batch is stored, so what the front ends record matches what the
// database holds, after a failure and after a kill too.
class DecidedLines {
public:
    explicit DecidedLines(ConversionHost& host) : host_(host) {}

    void add(LineResult result) { pending_.append(std::move(result)); }
    // A line skipped with only a beep, named in the reject file as its file has it.
    void addRejected(LineResult result, const QString& file, qint64 lineNumber, SkipReason reason,
                     const QByteArray& rawLine);
    // A line whose key or vehicle an earlier line of its file holds, as it came.
    void addRepeated(LineResult result, const QByteArray& rawLine);
    // A bad line left out, as it came.
    void addSetAside(LineResult result, const QByteArray& rawLine);
    qsizetype pendingLines() const { return pending_.size(); }
    // The lines after the first count are decided again.
    void dropLinesSince(qsizetype count);
    // The batch is stored (in a trial run: would be): its lines go to the host.
    void handOver();
    // The batch is lost, or whether it is stored cannot be told: the lines that wrote nothing
    // still did what they did; the others are not told, and are answered: they are the next
    // run's to convert, or to find converted.
    QList<LineResult> handOverUnwritten() noexcept;

private:
    void tellRejected();

    struct Rejected {
        qsizetype line; // of the result among the pending ones
        QString file;
        qint64 lineNumber;
        std::optional<SkipReason> reason; // none: a repeated key or vehicle, or a bad line
        QByteArray raw;
    };

    ConversionHost& host_;
    QList<LineResult> pending_;
    QList<Rejected> rejected_;
};

// The name an address line stands for: first name and surname of its first contact person,
// the surname alone for a firm.
QString addressName(const QStringList& fields);

} // namespace morv
