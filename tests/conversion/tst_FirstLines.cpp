// The first line of each key stays found however full the table grows.
#include "FirstLines.h"

#include <QTest>

using namespace morv;

class tst_FirstLines : public QObject {
    Q_OBJECT

private slots:
    void firstLineStaysFound();
};

void tst_FirstLines::firstLineStaysFound()
{
    FirstLines lines;
    // Neighbouring keys, key 0 and the bit pattern of negative keys, through several growths.
    constexpr qint64 count = 50000;
    for (qint64 line = 1; line <= count; ++line) {
        const quint64 key = line % 2 == 0 ? quint64(line / 2) : quint64(quint32(-line));
        QCOMPARE(lines.noteOrFind(key, line), 0);
    }
    QCOMPARE(lines.noteOrFind(0, count + 1), 0);
    for (qint64 line = 1; line <= count; ++line) {
        const quint64 key = line % 2 == 0 ? quint64(line / 2) : quint64(quint32(-line));
        QCOMPARE(lines.noteOrFind(key, count + 2), line);
    }
    QCOMPARE(lines.noteOrFind(0, count + 3), count + 1);
    lines.clear();
    QCOMPARE(lines.noteOrFind(1, 7), 0);
    QCOMPARE(lines.noteOrFind(1, 8), 7);
}

QTEST_GUILESS_MAIN(tst_FirstLines)
#include "tst_FirstLines.moc"
