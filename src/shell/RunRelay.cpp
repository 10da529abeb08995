#include "RunRelay.h"

#include "Failure.h"

#include <QObject>
#include <QThread>
#include <exception>
#include <utility>

namespace morv {

namespace {

// Ends a run whose window is going. Nobody sees it: the report of such a run is dropped.
Failure closedFailure()
{
    return Failure(FailureNumber::Runtime, QStringLiteral("Das Programm wird beendet"));
}

} // namespace

struct RunRelay::Request {
    std::function<void()> work;
    std::exception_ptr error;
    bool started = false;
    bool done = false;
    // The run stopped waiting for it: the window leaves the work alone.
    bool abandoned = false;
};

RunRelay::RunRelay(QObject* window, std::function<void()> outputWaiting,
                   std::function<void()> takeAll)
    : window_(window), outputWaiting_(std::move(outputWaiting)), takeAll_(std::move(takeAll))
{
}

void RunRelay::outputAdded()
{
    if (windowTold_ || closed_)
        return;
    windowTold_ = true;
    QMetaObject::invokeMethod(window_, outputWaiting_, Qt::QueuedConnection);
}

void RunRelay::writeLog(const QString& text)
{
    const std::lock_guard lock(mutex_);
    output_.logLines.append(text);
    outputAdded();
}

void RunRelay::clearLog()
{
    const std::lock_guard lock(mutex_);
    output_.logLines.clear();
    output_.clearLog = true;
    outputAdded();
}

void RunRelay::setCounter(Counter counter, const QString& text)
{
    const std::lock_guard lock(mutex_);
    (counter == Counter::Addresses ? output_.countA : output_.countF) = text;
    outputAdded();
}

void RunRelay::setBusyCursor(bool busy)
{
    const std::lock_guard lock(mutex_);
    output_.cursorStates.append(busy);
    outputAdded();
}

void RunRelay::beep()
{
    const std::lock_guard lock(mutex_);
    ++output_.beeps;
    outputAdded();
}

void RunRelay::ask(std::function<void()> work)
{
    if (QThread::currentThread() == window_->thread()) {
        // A run on the window's own thread, where there is no database thread.
        takeAll_();
        work();
        return;
    }
    const auto request = std::make_shared<Request>();
    request->work = std::move(work);
    std::unique_lock lock(mutex_);
    if (closed_)
        throw closedFailure();
    QMetaObject::invokeMethod(
        window_,
        [this, request] {
            {
                const std::lock_guard lock(mutex_);
                if (request->abandoned)
                    return;
                request->started = true;
            }
            try {
                // Every line logged before the request is in the list before it shows.
                takeAll_();
                request->work();
            } catch (...) {
                request->error = std::current_exception();
            }
            {
                const std::lock_guard lock(mutex_);
                request->done = true;
            }
            changed_.notify_all();
        },
        Qt::QueuedConnection);
    // Work the window has begun is waited for: it may use what the run holds.
    changed_.wait(lock, [&] { return request->done || (closed_ && !request->started); });
    if (!request->done) {
        request->abandoned = true;
        throw closedFailure();
    }
    if (request->error)
        std::rethrow_exception(request->error);
}

void RunRelay::throwIfClosed() const
{
    const std::lock_guard lock(mutex_);
    if (closed_)
        throw closedFailure();
}

void RunRelay::endRun()
{
    const std::lock_guard lock(mutex_);
    runActive_ = false;
    // Under the lock: the window may go as soon as it sees the end, relay and all.
    changed_.notify_all();
}

RunOutput RunRelay::takeOutput()
{
    const std::lock_guard lock(mutex_);
    windowTold_ = false;
    return std::exchange(output_, RunOutput());
}

void RunRelay::beginRun()
{
    const std::lock_guard lock(mutex_);
    runActive_ = true;
}

void RunRelay::close()
{
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

void RunRelay::waitForRunEnd()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !runActive_; });
}

} // namespace morv
