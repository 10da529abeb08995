// The time left of a whole run and the rate of lines, from timelines fed in: one recorded from a
// run of 500,000 + 500,000 lines, whose line costs grow as the database fills, and simulated ones.
// No clock is read.
#include "RecordedRun.h"
#include "TimeLeft.h"

#include <QTest>

using namespace morv;
using namespace morv::test;

namespace {

constexpr int pass1 = 1;
constexpr int pass2 = 2;
constexpr int vehicles = 3;

// The recorded run up to the first point at which the phase has read the share of its file; the
// deferral file grows with the first pass as the second pass then read it. Answers that point.
TimeLeft::Point feedRecordedRun(TimeLeft& left, int phase, double share)
{
    qint64 deferred = 0;
    for (const TimeLeft::Point& point : recordedRun500000) {
        if (point.phase == pass2)
            deferred = point.total;
        if (point.phase == vehicles)
            left.setVehicleBytes(point.total);
    }
    for (const TimeLeft::Point& point : recordedRun500000) {
        if (point.phase == pass1)
            left.setDeferredBytes(deferred * point.bytes / point.total);
        left.note(point);
        if (point.phase == phase && point.bytes >= share * double(point.total))
            return point;
    }
    return {};
}

// A phase at a steady cost from one byte to another: a point every 50 ms, 100 bytes a line.
void feedSteadyPhase(TimeLeft& left, qint64& ms, int phase, qint64 total, qint64 bytesPerSecond,
                     qint64 from, qint64 to)
{
    for (qint64 bytes = from; bytes <= to; bytes += bytesPerSecond / 20, ms += 50)
        left.note({ms, phase, bytes / 100, bytes, total});
    ms -= 50;
}

} // namespace

class tst_TimeLeft : public QObject {
    Q_OBJECT

private slots:
    void recordedRunWithinThirtyPercent_data();
    void recordedRunWithinThirtyPercent();
    void steadyCostCoversEveryPhase();
    void nothingKnownAtFirst();
    void rateIsRecent();
    void secondPassShowsARateFromItsFirstLine();
};

void tst_TimeLeft::recordedRunWithinThirtyPercent_data()
{
    QTest::addColumn<int>("phase");
    QTest::addColumn<double>("share");
    // Read at 15 % of the first pass the time left was a quarter of what remained, as the
    // phase's own average foretold it.
    QTest::newRow("first pass, 15 %") << pass1 << 0.15;
    QTest::newRow("first pass, 30 %") << pass1 << 0.30;
    QTest::newRow("first pass, 50 %") << pass1 << 0.50;
    QTest::newRow("first pass, 80 %") << pass1 << 0.80;
    QTest::newRow("second pass, 50 %") << pass2 << 0.50;
    QTest::newRow("vehicles, 15 %") << vehicles << 0.15;
    QTest::newRow("vehicles, 50 %") << vehicles << 0.50;
    QTest::newRow("vehicles, 80 %") << vehicles << 0.80;
}

void tst_TimeLeft::recordedRunWithinThirtyPercent()
{
    QFETCH(int, phase);
    QFETCH(double, share);
    TimeLeft left;
    const TimeLeft::Point at = feedRecordedRun(left, phase, share);
    QCOMPARE(at.phase, phase);
    const qint64 remained = recordedRunEndMs - at.ms;
    const std::optional<qint64> told = left.millisecondsLeft();
    QVERIFY(told);
    const double ratio = double(*told) / double(remained);
    QVERIFY2(ratio >= 0.7 && ratio <= 1.3,
             qPrintable(QStringLiteral("told %1 ms, %2 ms remained").arg(*told).arg(remained)));
}

// Where every byte costs the same, the time left is what the three phases' bytes take.
void tst_TimeLeft::steadyCostCoversEveryPhase()
{
    TimeLeft left;
    left.setVehicleBytes(500000);
    qint64 ms = 0;
    // A tenth of the first pass is deferred to the second.
    left.setDeferredBytes(30000);
    feedSteadyPhase(left, ms, pass1, 1000000, 100000, 0, 300000);
    // 700,000 bytes of the first pass, 100,000 of the second, 500,000 vehicle bytes.
    QCOMPARE(left.millisecondsLeft().value_or(-1), qint64(13000));
    feedSteadyPhase(left, ms, pass1, 1000000, 100000, 300000, 1000000);
    feedSteadyPhase(left, ms, pass2, 100000, 100000, 0, 50000);
    QCOMPARE(left.millisecondsLeft().value_or(-1), qint64(5500));
    feedSteadyPhase(left, ms, vehicles, 500000, 100000, 0, 250000);
    QCOMPARE(left.millisecondsLeft().value_or(-1), qint64(2500));
}

void tst_TimeLeft::nothingKnownAtFirst()
{
    TimeLeft left;
    left.note({0, pass1, 500, 60000, 6000000});
    QVERIFY(!left.millisecondsLeft());
    QVERIFY(!left.linesPerSecond());
    // A moment later is not enough to tell either.
    left.note({100, pass1, 1000, 120000, 6000000});
    QVERIFY(!left.millisecondsLeft());
    QVERIFY(!left.linesPerSecond());
}

// A phase that slows shows the rate of its last seconds, not its average.
void tst_TimeLeft::rateIsRecent()
{
    TimeLeft left;
    qint64 ms = 0;
    qint64 lines = 0;
    for (; ms <= 10000; ms += 100, lines += 1000)
        left.note({ms, pass1, lines, lines * 100, 100000000});
    QCOMPARE(left.linesPerSecond().value_or(-1), qint64(10000));
    for (; ms <= 20000; ms += 100, lines += 100)
        left.note({ms, pass1, lines, lines * 100, 100000000});
    QCOMPARE(left.linesPerSecond().value_or(-1), qint64(1000));
}

// The second pass is short: from its first line it shows the rate the first pass ended with,
// and its own once it has one.
void tst_TimeLeft::secondPassShowsARateFromItsFirstLine()
{
    TimeLeft left;
    for (qint64 ms = 0; ms <= 2000; ms += 100)
        left.note({ms, pass1, ms * 5, ms * 500, 10000000});
    left.note({2010, pass2, 10, 1000, 50000});
    QCOMPARE(left.linesPerSecond().value_or(-1), qint64(5000));
    QVERIFY(left.millisecondsLeft());
    left.note({2110, pass2, 210, 21000, 50000});
    left.note({2310, pass2, 410, 41000, 50000});
    QCOMPARE(left.linesPerSecond().value_or(-1), qint64(1333));
}

QTEST_GUILESS_MAIN(tst_TimeLeft)
#include "tst_TimeLeft.moc"
