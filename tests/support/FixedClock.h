/*
 * Gives a clock that stands still: now() repeats one stored moment until set() replaces it.
 */
#pragma once

#include "Clock.h"

namespace morv::test {

class FixedClock : public Clock {
public:
    // The default moment is in local time, not UTC.
    explicit FixedClock(QDateTime at = QDateTime(QDate(2003, 3, 3), QTime(14, 5, 0))) : at_(at) {}
    QDateTime now() const override { return at_; }
    void set(const QDateTime& at) { at_ = at; }

private:
    QDateTime at_;
};

} // namespace morv::test
