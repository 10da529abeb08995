#pragma once

#include <QFile>
#include <QString>

namespace morv {

class Clock;

// LOG.txt beside the program: emptied by the first line after the program started, then
// added to until the program ends, across any number of runs; the lines of each run also in a
// log of the run's own, in its folder. Nothing here ever fails towards the caller; a log that
// cannot be written must not stop a run.
class RunLog {
public:
    RunLog(const QString& folder, const Clock& clock);

    // "dd.mm.yyyy hh:mm:ss > text" with CR LF, in Windows-1252, flushed at once so that the
    // log survives a crash of the program.
    void write(const QString& text) noexcept;
    // Several lines, flushed once.
    void write(const QStringList& lines) noexcept;
    // While held, lines wait in the file's buffer for the release: the lines of one set of
    // export lines then reach the file with one write instead of one each. The order stays
    // that of the writes.
    void holdFlushes(bool hold) noexcept;
    void close() noexcept;

    // A run is asked for: from here its lines are kept, for the log of its own that begins
    // with them once the run has a folder.
    void keepForRun() noexcept;
    // The run's own log: the lines kept, and from here every line as LOG.txt takes it.
    void beginRunLog(const QString& path) noexcept;
    // The run is over, or did not begin: its lines go to LOG.txt alone again.
    void endRunLog() noexcept;

    QString path() const { return file_.fileName(); }

    static constexpr const char* fileName = "LOG.txt";

private:
    void write(const QString* lines, qsizetype count) noexcept;
    void flushAll() noexcept;

    QFile file_;
    // The log of the run in hand, in its folder.
    QFile runFile_;
    // The lines of a run asked for, until its own log begins.
    QByteArray keptForRun_;
    bool keeping_ = false;
    const Clock& clock_;
    // Set by the first line whether or not the file could be opened: a later line must not
    // empty the file again.
    bool opened_ = false;
    bool flushesHeld_ = false;
    QString stamp_;
    qint64 stampSecond_ = 0;
    Qt::TimeSpec stampSpec_ = Qt::LocalTime;
};

} // namespace morv
