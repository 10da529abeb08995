#pragma once

#include "ConversionHost.h"
#include "ReportFile.h"

#include <QFile>
#include <QString>

namespace morv {

// REJECTS.txt beside LOG.txt: every line a run skipped with only a beep, and every line that
// repeats the key of an earlier line of its file, so none is lost unseen. One entry per line: file,
// line number, reason and the line's original bytes, separated by tabs, ended by CR LF. Emptied at
// the start of each run; the entries of a batch come once it is stored. Failures to write are
// ignored, as they are for the log.
class RejectFile {
public:
    explicit RejectFile(const QString& folder);

    void startRun() noexcept;
    void add(const QString& file, qint64 lineNumber, SkipReason reason,
             const QByteArray& rawLine) noexcept;
    // A line whose key an earlier line of its file holds.
    void addRepeated(const LineResult& line, const QByteArray& rawLine) noexcept;
    // What was added is on disk: at every stored batch, with the report's rows.
    void sync() noexcept { syncToDisk(file_); }
    void close() noexcept { file_.close(); }
    bool isOpen() const { return file_.isOpen(); }
    QString path() const { return file_.fileName(); }

    static QString reasonText(SkipReason reason);
    static constexpr const char* fileName = "REJECTS.txt";

private:
    void write(const QString& file, qint64 lineNumber, const QString& reason,
               const QByteArray& rawLine) noexcept;

    QFile file_;
};

} // namespace morv
