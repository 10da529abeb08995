#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace morv {

// A report of one run that is as far as the database: begun when the run begins, then given
// the rows of each batch as soon as the database has stored it, on disk before the run goes on.
// The run's own stands in its folder, where no later run writes; the copy in the work folder,
// under the report's usual name, is the latest run's and says so in its first line. Until the
// run ends both end in the line "Lauf nicht beendet", so that the report of a run that was
// killed or crashed is told from a whole one; the line goes when the run ends, on whatever way.
// Failures to write are ignored, as they are for the log: a copy held by another program leaves
// the run's own whole.
class ReportFile {
public:
    // name: the file's name, in the run's folder and in the work folder.
    ReportFile(const QString& workFolder, const QString& name);

    // Both begun with the header line and marked unfinished, the copy after copyNote. Without a
    // run folder only the copy.
    void start(const QString& runFolder, const QByteArray& header,
               const QByteArray& copyNote) noexcept;
    void add(const QByteArray& rows) noexcept;
    // The run has ended: the mark goes.
    void end() noexcept;
    void close() noexcept;
    // The run's own report; the copy where the run has no folder.
    bool isOpen() const { return shown().file.isOpen(); }
    QString path() const { return shown().file.fileName(); }
    // The latest run's copy in the work folder.
    bool copyIsOpen() const { return copy_.file.isOpen(); }
    QString copyPath() const { return copy_.file.fileName(); }

    // The last line of a report whose run has not ended, CR LF included.
    static QByteArray unfinishedLine() { return QByteArrayLiteral("Lauf nicht beendet\r\n"); }

private:
    // One file of the report, with its mark.
    struct Marked {
        void start(const QString& path, const QByteArray& head) noexcept;
        void add(const QByteArray& rows) noexcept;
        void end() noexcept;

        QFile file;
        // Where the rows end and the mark begins.
        qint64 rowsEnd = 0;
        bool marked = false;
    };

    const Marked& shown() const { return own_.file.fileName().isEmpty() ? copy_ : own_; }

    QString name_;
    Marked own_;
    Marked copy_;
};

// What was written to the open file, out of Qt's buffer and the system's onto the disk.
bool syncToDisk(QFile& file) noexcept;

} // namespace morv
