#pragma once

#include <QtGlobal>
#include <deque>
#include <optional>

namespace morv {

// How long the rest of a run takes, all its phases together, from what they have cost so far.
// A line's rows go into tables that grow with the run, so on a large export a line near the
// end of a file costs more than one near its start: each phase's time is fitted, by least
// squares over its whole course (a commit or a checkpoint does not swing it), with a cost per
// byte that grows in a straight line, taken at most to three times its present cost by the
// phase's end. Bytes, not lines: the sizes of the files ahead are known, their lines are not.
// What a phase has not begun costs what the first address pass, the phase every run measures
// first, shows: the second pass its closing cost, the vehicles a fresh start of its curve,
// fitted to their own course once they have shown a fifth of their file.
class TimeLeft {
public:
    // A moment of the run on a steady clock: the phase (1 and 2 the address passes, 3 the
    // vehicles), lines and bytes read of the phase's file, and its size.
    struct Point {
        qint64 ms = 0;
        int phase = 1;
        qint64 lines = 0;
        qint64 bytes = 0;
        qint64 total = 0;
    };

    // The size of DebiFzg, read in the last phase.
    void setVehicleBytes(qint64 bytes) { vehicleBytes_ = bytes; }
    // During the first pass: what the deferral file holds so far, which the second reads.
    void setDeferredBytes(qint64 bytes) { deferredBytes_ = bytes; }
    void note(const Point& point);

    // Of the whole run; nothing while too little is known.
    std::optional<qint64> millisecondsLeft() const;
    // Of the phase in hand over the last seconds; at a phase's start the rate the phase before
    // ended with. Nothing while too little is known.
    std::optional<qint64> linesPerSecond() const;

    // A cost per byte may grow to this many times its present value by the end of a phase.
    static constexpr double mostGrowth = 3.0;
    // The vehicle phase is priced by the first pass until it has read this share of its file.
    static constexpr double ownCourseFrom = 0.2;

private:
    // One phase's course: time since its first point against the share of its file read
    // since then, fitted as t = a·u + h·u² (seconds, u from 0 to the file's rest).
    struct Course {
        qint64 total = 0;
        qint64 startMs = 0;
        qint64 startBytes = 0;
        qint64 lastMs = 0;
        qint64 lastBytes = 0;
        int points = 0;
        double suu = 0, suuu = 0, suuuu = 0, sut = 0, suut = 0;

        void add(qint64 ms, qint64 bytes);
        bool known() const;
        // Seconds per byte now, and its growth per byte.
        struct Cost {
            double now;
            double growth;
        };
        Cost cost() const;
        // Seconds for the rest of this file.
        double rest() const;
        // Seconds per byte at the end of this file.
        double closingCost() const;
        // Seconds another file of wholeFile bytes takes from byte `from` to byte `to`, on the
        // same curve from its start.
        double freshStart(qint64 from, qint64 to, qint64 wholeFile) const;
        double seconds() const { return double(lastMs - startMs) / 1000.0; }
    };

    double secondsLeftInPass1(const Course& pass1) const;
    double secondsLeftInVehicles() const;

    Course courses_[3];
    int phase_ = 0;
    qint64 vehicleBytes_ = 0;
    qint64 deferredBytes_ = 0;
    // Lines read in the phase in hand, a point every tenth of a second, the last few seconds.
    std::deque<std::pair<qint64, qint64>> recentLines_;
    std::optional<qint64> previousRate_;
};

} // namespace morv
