#pragma once

#include <QElapsedTimer>
#include <QString>
#include <cstdio>

namespace morv {

// One progress line on a terminal: phase, share of the file read, imported so far, lines per
// second and time left; redrawn at most ten times a second, cleared at the end. Silent when
// the stream is not a terminal.
class ProgressLine {
public:
    explicit ProgressLine(std::FILE* stream);
    ~ProgressLine() { clear(); }

    bool enabled() const { return enabled_; }
    void update(int phase, qint64 bytesRead, qint64 bytesTotal, const QString& imported);
    void clear();

    static QString render(int phase, qint64 bytesRead, qint64 bytesTotal, const QString& imported,
                          qint64 lines, qint64 elapsedMs);

private:
    // The text, then what erases the rest of the line drawn before.
    QString erased(const QString& text) const;

    std::FILE* stream_;
    bool enabled_;
    bool shown_ = false;
    qsizetype shownLength_ = 0;
    int phase_ = 0;
    qint64 lines_ = 0;
    QElapsedTimer phaseTimer_;
    QElapsedTimer drawTimer_;
};

} // namespace morv
