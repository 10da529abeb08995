#pragma once

#include <QElapsedTimer>
#include <QThread>

namespace morv {

// Time as a run's batches count it, on a clock that only goes forward, and the run's pause
// for other writers. Tests replace it to hold the time where they want it.
class WaitClock {
public:
    virtual ~WaitClock() = default;
    // Milliseconds since some fixed moment.
    virtual qint64 milliseconds() const = 0;
    virtual void sleep(qint64 milliseconds) = 0;
};

class SystemWaitClock : public WaitClock {
public:
    SystemWaitClock() { started_.start(); }
    qint64 milliseconds() const override { return started_.elapsed(); }
    void sleep(qint64 milliseconds) override
    {
        if (milliseconds > 0)
            QThread::msleep(static_cast<unsigned long>(milliseconds));
    }

private:
    QElapsedTimer started_;
};

} // namespace morv
