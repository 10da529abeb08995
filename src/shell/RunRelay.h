#pragma once

#include "ConversionHost.h"

#include <QList>
#include <QStringList>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QObject;

namespace morv {

// What a run has shown since the window last took it, in the order it was shown.
struct RunOutput {
    // The log list was cleared before the lines below.
    bool clearLog = false;
    QStringList logLines;
    std::optional<QString> countA;
    std::optional<QString> countF;
    QList<bool> cursorStates;
    int beeps = 0;
};

// Between a run on the database thread and the window on its own thread. What the run shows
// is gathered here, and the window is told by a queued call that something waits; the
// window takes it at a rate a person can follow. What needs an answer, or must be seen
// before the run goes on, is handed to the window's thread while the run waits, after all
// output shown before it. When the window goes it closes the relay: from then on no wait
// lasts, and a run that waits or asks gets a failure, which ends it at its line.
class RunRelay {
public:
    // Both functions run on the window's thread: outputWaiting when output waits that the
    // window has not been told of, takeAll before the work of every request, to show all
    // output first.
    RunRelay(QObject* window, std::function<void()> outputWaiting, std::function<void()> takeAll);
    RunRelay(const RunRelay&) = delete;
    RunRelay& operator=(const RunRelay&) = delete;

    // The run's thread.
    void writeLog(const QString& text);
    void clearLog();
    void setCounter(Counter counter, const QString& text);
    void setBusyCursor(bool busy);
    void beep();
    // Runs work on the window's thread and waits for it; what work throws is thrown here.
    void ask(std::function<void()> work);
    // Throws the closing failure once the window has closed the relay.
    void throwIfClosed() const;
    // Last step of a run's thread: the window may go from here on.
    void endRun();

    // The window's thread.
    RunOutput takeOutput();
    void beginRun();
    // No request is answered any more and no wait lasts.
    void close();
    void waitForRunEnd();

private:
    struct Request;
    // With mutex_ held: tells the window once that output waits.
    void outputAdded();

    QObject* window_;
    std::function<void()> outputWaiting_;
    std::function<void()> takeAll_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    RunOutput output_;
    bool windowTold_ = false;
    bool closed_ = false;
    bool runActive_ = false;
};

} // namespace morv
