#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace morv {

// A report beside LOG.txt that is as far as the database: emptied when a run begins, then
// given the rows of each batch as soon as the database has stored it, on disk before the run
// goes on. Until the run ends the file ends in the line "Lauf nicht beendet", so that the
// report of a run that was killed or crashed is told from a whole one; the line goes when the
// run ends, on whatever way. Failures to write are ignored, as they are for the log.
class ReportFile {
public:
    explicit ReportFile(const QString& path) : file_(path) {}

    // Emptied, with its header line, and marked unfinished.
    void start(const QByteArray& header) noexcept;
    void add(const QByteArray& rows) noexcept;
    // The run has ended: the mark goes.
    void end() noexcept;
    void close() noexcept { file_.close(); }
    bool isOpen() const { return file_.isOpen(); }
    QString path() const { return file_.fileName(); }

    // The last line of a report whose run has not ended, CR LF included.
    static QByteArray unfinishedLine() { return QByteArrayLiteral("Lauf nicht beendet\r\n"); }

private:
    QFile file_;
    // Where the rows end and the mark begins.
    qint64 rowsEnd_ = 0;
    bool marked_ = false;
};

// What was written to the open file, out of Qt's buffer and the system's onto the disk.
bool syncToDisk(QFile& file) noexcept;

} // namespace morv
