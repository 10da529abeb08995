#include "TimeLeft.h"

#include <algorithm>
#include <cmath>

namespace morv {

namespace {

// A course says nothing before this much of it.
constexpr qint64 shortestCourseMs = 200;
// The rate of lines is taken over this span, a point at least every tenth of a second.
constexpr qint64 rateSpanMs = 3000;
constexpr qint64 ratePointMs = 100;
constexpr qint64 shortestRateMs = 200;

// Seconds for the bytes from `from` to `to` on a cost per byte that starts at `start` and grows
// by `growth` per byte.
double along(double start, double growth, double from, double to)
{
    return start * (to - from) + growth / 2.0 * (to * to - from * from);
}

// The growth of a cost, held to the most the rest of a file may bring.
double heldGrowth(double cost, double growth, double bytes)
{
    if (bytes > 0 && cost + growth * bytes > TimeLeft::mostGrowth * cost)
        return (TimeLeft::mostGrowth - 1.0) * cost / bytes;
    return growth;
}

} // namespace

void TimeLeft::Course::add(qint64 ms, qint64 bytes)
{
    if (points++ == 0) {
        startMs = lastMs = ms;
        startBytes = lastBytes = bytes;
        return;
    }
    lastMs = ms;
    lastBytes = bytes;
    if (total <= 0)
        return;
    const double u = double(bytes - startBytes) / double(total);
    const double t = seconds();
    suu += u * u;
    suuu += u * u * u;
    suuuu += u * u * u * u;
    sut += u * t;
    suut += u * u * t;
}

bool TimeLeft::Course::known() const
{
    return points >= 2 && total > 0 && lastBytes > startBytes &&
           lastMs - startMs >= shortestCourseMs;
}

TimeLeft::Course::Cost TimeLeft::Course::cost() const
{
    // t = a·u + h·u²; a cost that falls, or a fit of two points, is taken as flat.
    double a = sut / suu;
    double h = 0;
    const double det = suu * suuuu - suuu * suuu;
    if (points >= 4 && det > 0) {
        const double fittedA = (sut * suuuu - suut * suuu) / det;
        const double fittedH = (suu * suut - suuu * sut) / det;
        if (fittedA > 0 && fittedH >= 0) {
            a = fittedA;
            h = fittedH;
        }
    }
    const double u = double(lastBytes - startBytes) / double(total);
    const double perByte = 1.0 / double(total);
    return {(a + 2 * h * u) * perByte, 2 * h * perByte * perByte};
}

double TimeLeft::Course::rest() const
{
    const Cost c = cost();
    const double bytes = double(total - lastBytes);
    return along(c.now, heldGrowth(c.now, c.growth, bytes), 0, bytes);
}

double TimeLeft::Course::closingCost() const
{
    const Cost c = cost();
    const double bytes = double(total - lastBytes);
    return c.now + heldGrowth(c.now, c.growth, bytes) * bytes;
}

double TimeLeft::Course::freshStart(qint64 from, qint64 to, qint64 wholeFile) const
{
    const Cost c = cost();
    // The cost at the course's start, back along its growth.
    const double read = double(lastBytes - startBytes);
    const double start = std::max(c.now - c.growth * read, c.now / mostGrowth);
    return along(start, heldGrowth(start, c.growth, double(wholeFile)), double(from), double(to));
}

void TimeLeft::note(const Point& point)
{
    if (point.phase < 1 || point.phase > 3)
        return;
    if (point.phase != phase_) {
        // The new phase shows the rate the last one ended with until it has one of its own.
        if (const std::optional<qint64> rate = linesPerSecond())
            previousRate_ = rate;
        recentLines_.clear();
        phase_ = point.phase;
    }
    Course& course = courses_[phase_ - 1];
    course.total = point.total;
    course.add(point.ms, point.bytes);

    const bool close = recentLines_.size() >= 2 &&
                       point.ms - recentLines_[recentLines_.size() - 2].first < ratePointMs;
    if (close)
        recentLines_.back() = {point.ms, point.lines};
    else
        recentLines_.emplace_back(point.ms, point.lines);
    while (recentLines_.size() > 2 && recentLines_[1].first <= point.ms - rateSpanMs)
        recentLines_.pop_front();
}

std::optional<qint64> TimeLeft::linesPerSecond() const
{
    if (recentLines_.size() >= 2) {
        const auto& [firstMs, firstLines] = recentLines_.front();
        const auto& [lastMs, lastLines] = recentLines_.back();
        if (lastMs - firstMs >= shortestRateMs)
            return (lastLines - firstLines) * 1000 / (lastMs - firstMs);
    }
    return previousRate_;
}

double TimeLeft::secondsLeftInPass1(const Course& pass1) const
{
    // What the deferral file will hold at the pass's end, at the rate it has grown so far.
    const double deferred =
        double(deferredBytes_) * double(pass1.total) / double(std::max<qint64>(pass1.lastBytes, 1));
    return pass1.rest() + deferred * pass1.closingCost() +
           pass1.freshStart(0, vehicleBytes_, vehicleBytes_);
}

double TimeLeft::secondsLeftInVehicles() const
{
    const Course& pass1 = courses_[0];
    const Course& vehicles = courses_[2];
    const double read = double(vehicles.lastBytes) / double(std::max<qint64>(vehicles.total, 1));
    if (vehicles.known() && (!pass1.known() || read >= ownCourseFrom))
        return vehicles.rest();
    // The first pass's curve from its start, held to what this file has shown so far.
    const qint64 file = vehicles.total;
    const double expected = pass1.freshStart(vehicles.startBytes, vehicles.lastBytes, file);
    const double factor =
        expected > 0 && vehicles.seconds() > 0 ? vehicles.seconds() / expected : 1.0;
    return factor * pass1.freshStart(vehicles.lastBytes, file, file);
}

std::optional<qint64> TimeLeft::millisecondsLeft() const
{
    const Course& pass1 = courses_[0];
    const Course& pass2 = courses_[1];
    const Course& vehicles = courses_[2];
    double seconds = 0;
    switch (phase_) {
    case 1:
        if (!pass1.known())
            return std::nullopt;
        seconds = secondsLeftInPass1(pass1);
        break;
    case 2:
        if (!pass1.known() && !pass2.known())
            return std::nullopt;
        seconds = pass2.known() ? pass2.rest()
                                : double(pass2.total - pass2.lastBytes) * pass1.closingCost();
        seconds += pass1.known() ? pass1.freshStart(0, vehicleBytes_, vehicleBytes_)
                                 : double(vehicleBytes_) * pass2.cost().now;
        break;
    case 3:
        if (!vehicles.known() && !pass1.known())
            return std::nullopt;
        seconds = secondsLeftInVehicles();
        break;
    default:
        return std::nullopt;
    }
    return qint64(std::llround(std::max(seconds, 0.0) * 1000.0));
}

} // namespace morv
