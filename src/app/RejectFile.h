#pragma once

#include "ConversionHost.h"
#include "ReportFile.h"

#include <QFile>
#include <QString>

namespace morv {

// REJECTS.txt, the run's own in its folder and the latest run's copy beside LOG.txt: every line
// a run skipped with only a beep, every line that repeats the key of an earlier line of its
// file, and every bad line it left out, so none is lost unseen. One entry per line: file, line
// number, reason and the line's original bytes, separated by tabs, ended by CR LF; the copy begins
// with a line that says whose it is. Begun at the start of each run; the entries of a batch come
// once it is stored. Failures to write are ignored, as they are for the log.
class RejectFile {
public:
    explicit RejectFile(const QString& workFolder);

    // Without a run folder only the copy.
    void startRun(const QString& runFolder, const QString& copyNote) noexcept;
    void add(const QString& file, qint64 lineNumber, SkipReason reason,
             const QByteArray& rawLine) noexcept;
    // A line whose key an earlier line of its file holds.
    void addRepeated(const LineResult& line, const QByteArray& rawLine) noexcept;
    // A bad line the run left out, with its reason.
    void addSetAside(const LineResult& line, const QByteArray& rawLine) noexcept;
    // What was added is on disk: at every stored batch, with the report's rows.
    void sync() noexcept;
    void close() noexcept;
    // The run's own; the copy where the run has no folder.
    bool isOpen() const { return shown().isOpen(); }
    QString path() const { return shown().fileName(); }
    // The latest run's copy in the work folder.
    bool copyIsOpen() const { return copy_.isOpen(); }
    QString copyPath() const { return copy_.fileName(); }

    static QString reasonText(SkipReason reason);
    // "ausgelassen (fehlerhaft): Feld 6 …", as the report has it too.
    static QString setAsideText(const LineResult& line);
    static constexpr const char* fileName = "REJECTS.txt";

private:
    void write(const QString& file, qint64 lineNumber, const QString& reason,
               const QByteArray& rawLine) noexcept;

    const QFile& shown() const { return own_.fileName().isEmpty() ? copy_ : own_; }

    QFile own_;
    QFile copy_;
};

} // namespace morv
