/*
 * Tests RunLog against a real LOG.txt in a temporary folder, with a FixedClock so that the time
 * stamps are known in advance. The tests cover the form of a line, the point at which an old file
 * is emptied, and when lines reach the disk. That point is the first write of a RunLog object, not
 * its construction, and later writes of the same object append.
 */
#include "FixedClock.h"
#include "RunLog.h"
#include "TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace morv;
using namespace morv::test;

class TestRunLog : public QObject {
    Q_OBJECT

private slots:
    void writesStampedLines();
    void emptiedOncePerProgramStart();
    void startWithoutLinesKeepsFile();
    void heldLinesReachFileAtRelease();

private:
    QString logPath(const QTemporaryDir& dir) const
    {
        return QDir(dir.path()).filePath(QStringLiteral("LOG.txt"));
    }
};

void TestRunLog::writesStampedLines()
{
    QTemporaryDir dir;
    // Left over from an earlier run; the expected text further down lacks it, because the first
    // write replaces it.
    writeFile(logPath(dir), "vom letzten Mal\r\n");
    FixedClock clock(QDateTime(QDate(2001, 12, 6), QTime(9, 24, 22)));
    RunLog log(dir.path(), clock);

    log.write(QStringLiteral("*** Adressen werden konvertiert ***"));
    clock.set(QDateTime(QDate(2001, 12, 6), QTime(17, 5, 9)));
    // Umlauts go out as single bytes, F6 for "ö" and DF for "ß", not as UTF-8.
    log.write(QStringLiteral("Größe"));

    // Read while the log is still open: every line is on disk at once.
    QCOMPARE(readFile(logPath(dir)), QByteArray("06.12.2001 09:24:22 > *** Adressen werden "
                                                "konvertiert ***\r\n"
                                                "06.12.2001 17:05:09 > Gr\xF6\xDF"
                                                "e\r\n"));
}

void TestRunLog::emptiedOncePerProgramStart()
{
    QTemporaryDir dir;
    FixedClock clock(QDateTime(QDate(2003, 3, 3), QTime(14, 5, 0)));
    {
        RunLog first(dir.path(), clock);
        first.write(QStringLiteral("erster Lauf"));
        first.write(QStringLiteral("zweiter Lauf"));
        first.close();
    }
    QCOMPARE(readFile(logPath(dir)), QByteArray("03.03.2003 14:05:00 > erster Lauf\r\n"
                                                "03.03.2003 14:05:00 > zweiter Lauf\r\n"));

    // A second RunLog on the same folder stands for the next program start: its first line drops
    // both lines of the first one.
    RunLog restarted(dir.path(), clock);
    restarted.write(QStringLiteral("neu"));
    QCOMPARE(readFile(logPath(dir)), QByteArray("03.03.2003 14:05:00 > neu\r\n"));
}

void TestRunLog::startWithoutLinesKeepsFile()
{
    QTemporaryDir dir;
    writeFile(logPath(dir), "alt\r\n");
    FixedClock clock;
    {
        // Opened and closed without a write, the log must leave the old contents alone.
        RunLog log(dir.path(), clock);
        log.close();
    }
    QCOMPARE(readFile(logPath(dir)), QByteArray("alt\r\n"));
}

void TestRunLog::heldLinesReachFileAtRelease()
{
    QTemporaryDir dir;
    FixedClock clock(QDateTime(QDate(2004, 4, 4), QTime(8, 0, 0)));
    RunLog log(dir.path(), clock);
    log.write(QStringLiteral("vorher"));
    log.holdFlushes(true);
    log.write(QStringLiteral("eins"));
    // The list gives one line for each entry, each with its own stamp, and keeps its place behind
    // the line written before it.
    log.write(QStringList{QStringLiteral("zwei"), QStringLiteral("drei")});
    log.holdFlushes(false);
    const QByteArray released("04.04.2004 08:00:00 > vorher\r\n"
                              "04.04.2004 08:00:00 > eins\r\n"
                              "04.04.2004 08:00:00 > zwei\r\n"
                              "04.04.2004 08:00:00 > drei\r\n");
    // The file is not read while flushes are held, so the test fixes the order and completeness
    // after the release, not what is on disk before it.
    QCOMPARE(readFile(logPath(dir)), released);

    // Released, a line is on disk at once again.
    log.write(QStringLiteral("danach"));
    QCOMPARE(readFile(logPath(dir)), released + "04.04.2004 08:00:00 > danach\r\n");
}

QTEST_GUILESS_MAIN(TestRunLog)
#include "tst_runlog.moc"
