// The batch converter's progress line on a terminal, against a clock the test sets: drawn at
// most ten times a second, at once when a phase begins, the rate of lines read however many
// lines one call brings, the time left of the whole run, each phase with its own imports, and
// in sight below the log lines.
#include "BatchFixture.h"
#include "ProgressLine.h"

#include <QTest>

using namespace morv;
using namespace morv::test;

namespace {

#ifdef Q_OS_WIN
const QByteArray erasedToTheEnd; // blanks before the line drawn again
#else
const QByteArray erasedToTheEnd = "\033[K";
#endif

// The terminal's contents as a person sees them: what stands on the line the cursor is on.
QString visibleLine(const QByteArray& written)
{
    QString line;
    qsizetype cursor = 0;
    const QString text = QString::fromUtf8(written);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            cursor = 0;
        } else if (c == u'\n') {
            line.clear();
            cursor = 0;
        } else if (c == u'\033' && text.mid(i, 3) == QLatin1String("\033[K")) {
            line.truncate(cursor);
            i += 2;
        } else {
            line = line.left(cursor) + c + line.mid(cursor + 1);
            ++cursor;
        }
    }
    return line;
}

struct Terminal {
    explicit Terminal(bool sharesLogs = true, int columns = 120)
        : line(screen.file(), logs.file(), {true, sharesLogs, columns}, [this] { return now; })
    {
    }
    // A log line as the batch converter writes it; on a shared terminal it goes where the
    // progress line is.
    void log(const QByteArray& text)
    {
        line.beforeLogLine();
        std::fputs((text + '\n').constData(), logs.file());
        line.afterLogLine();
    }
    // Blanks at the line's end are not seen: a Windows console erases with them.
    QString shown() const
    {
        QString line = visibleLine(screen.bytes());
        while (line.endsWith(u' '))
            line.chop(1);
        return line;
    }

    CapturedStream screen;
    CapturedStream logs;
    qint64 now = 0;
    ProgressLine line;
};

} // namespace

class tst_ProgressLine : public QObject {
    Q_OBJECT

private slots:
    void rateAndTimeLeftOfSets();
    void restCoversThePhasesAhead();
    void hoursLeft();
    void drawnTenTimesASecond();
    void eachPhaseItsOwnImports();
    void inSightBelowLogLines();
    void logLinesElsewhereLeaveIt();
    void fitsTheTerminal();
};

void tst_ProgressLine::rateAndTimeLeftOfSets()
{
    Terminal t;
    // Sets of 500 lines, one call each, before the set's lines are counted; the file has
    // 10,000 bytes.
    t.line.update(1, 500, 1000, 10000, 0);
    QCOMPARE(t.shown(),
             QStringLiteral("Adressen, Durchgang 1: 10 %, importiert 0, ? Zeilen/s, Rest ?"));
    t.now = 2000;
    t.line.update(1, 4500, 5000, 10000, 4300);
    // 4,000 lines and 4,000 bytes in two seconds: 5,000 bytes to go take 2.5 seconds.
    QCOMPARE(t.shown(), QStringLiteral("Adressen, Durchgang 1: 50 %, importiert 4300, 2000 "
                                       "Zeilen/s, Rest 0:02"));
}

// The time left is the whole run's: the vehicles ahead at the first pass's cost per byte, and
// the second pass shows a rate from its first line, the one the first pass ended with.
void tst_ProgressLine::restCoversThePhasesAhead()
{
    Terminal t;
    t.line.setWorkAhead(10000, [] { return qint64(0); });
    t.line.update(1, 500, 1000, 10000, 0);
    t.now = 2000;
    t.line.update(1, 4500, 5000, 10000, 4300);
    // 2.5 seconds for the rest of DebiAddr, 5 for the 10,000 bytes of DebiFzg.
    QCOMPARE(t.shown(), QStringLiteral("Adressen, Durchgang 1: 50 %, importiert 4300, 2000 "
                                       "Zeilen/s, Rest 0:07"));
    t.now = 2010;
    t.line.update(2, 1, 50, 200, 4300);
    QCOMPARE(t.shown(), QStringLiteral("Adressen, Durchgang 2: 25 %, importiert 0, 2000 "
                                       "Zeilen/s, Rest 0:05"));
}

void tst_ProgressLine::hoursLeft()
{
    QCOMPARE(ProgressLine::render(3, 1, 2, 0, 10, 3725),
             QStringLiteral("Fahrzeuge: 50 %, importiert 0, 10 Zeilen/s, Rest 1:02:05"));
}

void tst_ProgressLine::drawnTenTimesASecond()
{
    Terminal t;
    t.line.update(3, 1, 10, 1000, 0);
    const QByteArray first = t.screen.bytes();
    t.now = 99;
    t.line.update(3, 2, 20, 1000, 1);
    QCOMPARE(t.screen.bytes(), first);
    t.now = 100;
    t.line.update(3, 3, 30, 1000, 2);
    QVERIFY(t.screen.bytes().size() > first.size());
    QVERIFY(t.shown().startsWith(QStringLiteral("Fahrzeuge: 3 %, importiert 2,")));
}

void tst_ProgressLine::eachPhaseItsOwnImports()
{
    Terminal t;
    t.line.update(1, 100, 1000, 1000, 90);
    t.now = 10;
    // The second pass begins within the same tenth of a second, with the counter at 90.
    t.line.update(2, 1, 50, 200, 90);
    QCOMPARE(t.shown(),
             QStringLiteral("Adressen, Durchgang 2: 25 %, importiert 0, ? Zeilen/s, Rest ?"));
    t.now = 1010;
    t.line.update(2, 4, 200, 200, 93);
    QCOMPARE(t.shown(),
             QStringLiteral("Adressen, Durchgang 2: 100 %, importiert 3, 3 Zeilen/s, Rest 0:00"));
}

void tst_ProgressLine::inSightBelowLogLines()
{
    Terminal t;
    t.line.update(1, 10, 100, 1000, 10);
    const QString progress = t.shown();
    QVERIFY(!progress.isEmpty());
    // Erased before each log line, drawn again after it, within the same tenth of a second.
    t.log("Konvertiert wird Adresse mit ID 11");
    QCOMPARE(t.shown(), progress);
    t.log("Konvertiert wird Adresse mit ID 12");
    QCOMPARE(t.shown(), progress);
    QVERIFY(t.screen.bytes().endsWith(progress.toUtf8() + erasedToTheEnd));
    t.line.clear();
    QCOMPARE(t.shown(), QString());
}

void tst_ProgressLine::logLinesElsewhereLeaveIt()
{
    Terminal t(false);
    t.line.update(1, 10, 100, 1000, 10);
    const QByteArray drawn = t.screen.bytes();
    t.log("Konvertiert wird Adresse mit ID 11");
    QCOMPARE(t.screen.bytes(), drawn);
}

void tst_ProgressLine::fitsTheTerminal()
{
    Terminal t(true, 40);
    t.now = 1;
    t.line.update(1, 123456, 1000000, 2000000, 123456);
    QCOMPARE(t.shown().size(), 39);
}

QTEST_GUILESS_MAIN(tst_ProgressLine)
#include "tst_ProgressLine.moc"
