// The first line of each key stays found however full the table grows.
#include "FirstLines.h"

#include <QTest>

using namespace morv;

class tst_FirstLines : public QObject {
    Q_OBJECT

private slots:
    void exportKeys();
    void vehicleHashes();
};

namespace {

// Noted once each, through several growths, then found under their first lines.
template <typename Key> void firstLinesStayFound(Key (*keyOf)(qint64 line), qint64 count)
{
    FirstLines<Key> lines;
    for (qint64 line = 1; line <= count; ++line)
        QCOMPARE(lines.noteOrFind(keyOf(line), line), 0);
    for (qint64 line = 1; line <= count; ++line)
        QCOMPARE(lines.noteOrFind(keyOf(line), count + 1), line);
    lines.clear();
    QCOMPARE(lines.noteOrFind(keyOf(1), 7), 0);
    QCOMPARE(lines.noteOrFind(keyOf(1), 8), 7);
}

} // namespace

void tst_FirstLines::exportKeys()
{
    // Neighbours, key 0 and negative keys.
    firstLinesStayFound<qint32>([](qint64 line) { return qint32(line % 2 ? line / 2 : -line); },
                                50000);
}

void tst_FirstLines::vehicleHashes()
{
    firstLinesStayFound<quint64>([](qint64 line) { return quint64(line) << 40 | quint64(line); },
                                 50000);
}

QTEST_GUILESS_MAIN(tst_FirstLines)
#include "tst_FirstLines.moc"
