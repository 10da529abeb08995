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
    // Reading the local time costs a time-zone lookup; a run stamps every row twice, so the
    // zone's offset is looked up once a second and the time counted on from there.
    QDateTime now() const override
    {
        const qint64 ms = QDateTime::currentMSecsSinceEpoch();
        if (ms / 1000 != second_) {
            const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms);
            offset_ = local.offsetFromUtc();
            second_ = ms / 1000;
            return local;
        }
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, offset_);
    }

private:
    mutable qint64 second_ = -1;
    mutable int offset_ = 0;
};

} // namespace morv
