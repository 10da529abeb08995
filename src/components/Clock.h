#pragma once

#include <QDateTime>

namespace morv {

// The one source of the current date and time: stamps, dates of new rows and the log's
// time stamps all read it, so tests can set the time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    QDate today() const { return now().date(); }
};

class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

} // namespace morv
