#pragma once

#include "Clock.h"

namespace morv::test {

class FixedClock : public Clock {
public:
    explicit FixedClock(QDateTime at = QDateTime(QDate(2003, 3, 3), QTime(14, 5, 0))) : at_(at) {}
    QDateTime now() const override
    {
        const QDateTime reading = at_;
        if (stepMs_ != 0)
            at_ = at_.addMSecs(stepMs_);
        return reading;
    }
    void set(const QDateTime& at) { at_ = at; }
    // Each reading that much later than the one before, as a real clock moves on while a run
    // reads it.
    void setStep(int milliseconds) { stepMs_ = milliseconds; }

private:
    mutable QDateTime at_;
    int stepMs_ = 0;
};

} // namespace morv::test
