#pragma once

#include "TimeLeft.h"

#include <QString>
#include <cstdio>
#include <functional>

namespace morv {

// One progress line on a terminal: phase, share of the file read, lines imported in the
// phase, lines per second of late and the time left of the whole run (TimeLeft); redrawn at
// most ten times a second and cleared at the end. Log lines that go to the same terminal pass above
// it, and it is drawn again beneath each of them, so that it stays in sight. Silent when the stream
// is no terminal.
class ProgressLine {
public:
    // How the line meets its terminal: found out from the streams, or given by a test.
    struct Terminal {
        bool shown = false;      // the stream is a terminal
        bool sharesLogs = false; // the log lines go to the same terminal
        int columns = 80;
    };
    // Milliseconds of a steady clock.
    using Clock = std::function<qint64()>;

    // stream shows the line; logStream takes the log lines.
    ProgressLine(std::FILE* stream, std::FILE* logStream);
    ProgressLine(std::FILE* stream, std::FILE* logStream, Terminal terminal, Clock clock);
    ~ProgressLine() { clear(); }

    bool enabled() const { return terminal_.shown; }
    // What lies ahead of the phase in hand: the size of DebiFzg, and what the deferral file
    // holds so far, asked for as the first pass is drawn.
    void setWorkAhead(qint64 vehicleBytes, std::function<qint64()> deferredBytes);
    // linesRead and bytesRead: of the phase's file so far; imported: the run's counter of the
    // phase's kind as it stands before the lines just read are counted, which the first
    // address pass hands on to the second.
    void update(int phase, qint64 linesRead, qint64 bytesRead, qint64 bytesTotal, qint64 imported);
    // Around a log line: the progress line makes way, and comes back beneath it.
    void beforeLogLine();
    void afterLogLine();
    // Gone (before a message, at the end) until the next update draws it.
    void clear();

    // linesPerSecond and secondsLeft below 0: not known yet.
    static QString render(int phase, qint64 bytesRead, qint64 bytesTotal, qint64 imported,
                          qint64 linesPerSecond, qint64 secondsLeft);

private:
    // The line as text shows it from its start, the rest of what was drawn before erased.
    void draw(const QString& text);

    std::FILE* stream_;
    std::FILE* logStream_;
    Terminal terminal_;
    Clock clock_;
    bool shown_ = false;
    bool madeWay_ = false;
    QString text_; // as last drawn by update
    qsizetype drawnLength_ = 0;
    int phase_ = 0;
    // The counter as the phase found it at its first update.
    qint64 startImported_ = 0;
    qint64 drawnMs_ = 0;
    TimeLeft timeLeft_;
    std::function<qint64()> deferredBytes_;
};

} // namespace morv
