#include "Failure.h"
#include "LineReader.h"
#include "TestDatabase.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace morv;
using morv::test::writeFile;

namespace {

constexpr qsizetype chunk = LineReader::chunkBytes;

struct ReadResult {
    QByteArrayList lines;
    QList<qint64> bytesAfter;
    QList<qint64> numbers;
};

ReadResult readAll(LineReader& reader)
{
    ReadResult result;
    QByteArray line;
    while (reader.readLine(line)) {
        result.lines.append(line);
        result.bytesAfter.append(reader.bytesRead());
        result.numbers.append(reader.lineNumber());
    }
    return result;
}

} // namespace

class TestLineReader : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void lines_data();
    void lines();
    void progress();
    void dosEndOfFile_data();
    void dosEndOfFile();
    void missingFile();
    void folderIsNoFile();
    void lineOfLongestLength();
    void lineTooLong_data();
    void lineTooLong();
    void overLongLineIsCut_data();
    void overLongLineIsCut();
    void closeTwice();

private:
    QString path(const QString& name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

void TestLineReader::initTestCase()
{
    QVERIFY(dir_.isValid());
}

void TestLineReader::lines_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArrayList>("expected");

    QTest::newRow("empty file") << QByteArray() << QByteArrayList{};
    QTest::newRow("CR") << QByteArray("a\rbc\rd") << QByteArrayList{"a", "bc", "d"};
    QTest::newRow("CR LF") << QByteArray("a\r\nbc\r\nd") << QByteArrayList{"a", "bc", "d"};
    QTest::newRow("CR at end") << QByteArray("a\rb\r") << QByteArrayList{"a", "b"};
    QTest::newRow("CR LF at end") << QByteArray("a\r\nb\r\n") << QByteArrayList{"a", "b"};
    QTest::newRow("no line end") << QByteArray("abc") << QByteArrayList{"abc"};
    QTest::newRow("bare LF stays") << QByteArray("a\nb\r\nc\n") << QByteArrayList{"a\nb", "c\n"};
    QTest::newRow("LF only file") << QByteArray("a\nb\n") << QByteArrayList{"a\nb\n"};
    QTest::newRow("LF before CR") << QByteArray("a\n\rb") << QByteArrayList{"a\n", "b"};
    QTest::newRow("second LF stays") << QByteArray("a\r\n\nb") << QByteArrayList{"a", "\nb"};
    QTest::newRow("empty lines") << QByteArray("\r\n\r\n") << QByteArrayList{"", ""};
    QTest::newRow("only CR LF") << QByteArray("\r\n") << QByteArrayList{""};
    QTest::newRow("only CR") << QByteArray("\r") << QByteArrayList{""};
    QTest::newRow("two CRs") << QByteArray("a\r\rb") << QByteArrayList{"a", "", "b"};
    QTest::newRow("mixed endings")
        << QByteArray("a\rb\r\nc\rd") << QByteArrayList{"a", "b", "c", "d"};
    QTest::newRow("NUL and high bytes")
        << QByteArray("\"M\x81ller\"\0x\r\n\xFF", 13)
        << QByteArrayList{QByteArray("\"M\x81ller\"\0x", 10), "\xFF"};

    const QByteArray longLine(3 * chunk + 17, 'a');
    QTest::newRow("line across chunks") << longLine + "\r\nb" << QByteArrayList{longLine, "b"};

    // The CR as the last byte of the first chunk, its LF the first of the second.
    const QByteArray fill(chunk - 1, 'x');
    QTest::newRow("CR LF split by the chunk") << fill + "\r\nnext\r\n"
                                              << QByteArrayList{fill, "next"};
    QTest::newRow("CR ends chunk, no LF") << fill + "\rnext" << QByteArrayList{fill, "next"};
    QTest::newRow("CR ends chunk and file") << fill + "\r" << QByteArrayList{fill};
    QTest::newRow("CR ends chunk, another CR") << fill + "\r\r\n" << QByteArrayList{fill, ""};
    const QByteArray full(chunk, 'y');
    QTest::newRow("CR LF starts second chunk") << full + "\r\nz" << QByteArrayList{full, "z"};
    QTest::newRow("LF starts second chunk, CR before")
        << QByteArray(chunk - 2, 'w') + "\r\r\n"
        << QByteArrayList{QByteArray(chunk - 2, 'w'), ""};
    QTest::newRow("file of exactly one chunk") << full << QByteArrayList{full};

    QByteArrayList many;
    QByteArray manyContent;
    for (int i = 0; i < 20000; ++i) {
        many.append("line " + QByteArray::number(i));
        manyContent += many.last() + (i % 3 == 0 ? "\r" : "\r\n");
    }
    QTest::newRow("many short lines") << manyContent << many;
}

void TestLineReader::lines()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArrayList, expected);

    const QString file = path(QStringLiteral("lines"));
    writeFile(file, content);
    LineReader reader(file);
    QCOMPARE(reader.size(), qint64(content.size()));
    QCOMPARE(reader.lineNumber(), qint64(0));
    const ReadResult result = readAll(reader);
    QCOMPARE(result.lines.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QVERIFY2(result.lines.at(i) == expected.at(i), qPrintable(QString::number(i)));
        QCOMPARE(result.numbers.at(i), qint64(i + 1));
    }
    QCOMPARE(reader.bytesRead(), qint64(content.size()));
    QCOMPARE(reader.lineNumber(), qint64(expected.size()));

    // The end stays the end.
    QByteArray line("untouched");
    QVERIFY(!reader.readLine(line));
    QCOMPARE(reader.bytesRead(), qint64(content.size()));
}

void TestLineReader::progress()
{
    const QString file = path(QStringLiteral("progress"));
    writeFile(file, "ab\r\ncde\rf\r\n");
    LineReader reader(file);
    const ReadResult result = readAll(reader);
    QCOMPARE(result.lines, (QByteArrayList{"ab", "cde", "f"}));
    QCOMPARE(result.bytesAfter, (QList<qint64>{4, 8, 11}));
    QCOMPARE(reader.size(), qint64(11));
}

void TestLineReader::dosEndOfFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArrayList>("expected");
    QTest::addColumn<qint64>("size");

    QTest::newRow("after the last CR LF")
        << QByteArray("a\r\nb\r\n\x1A") << QByteArrayList{"a", "b"} << qint64(6);
    QTest::newRow("after the last line, no CR LF")
        << QByteArray("a\r\n\"b\"\x1A") << QByteArrayList{"a", "\"b\""} << qint64(6);
    QTest::newRow("after a CR alone") << QByteArray("a\r\x1A") << QByteArrayList{"a"} << qint64(2);
    QTest::newRow("padded with marks")
        << QByteArray("a\r\n") + QByteArray(5000, '\x1A') << QByteArrayList{"a"} << qint64(3);
    QTest::newRow("nothing but a mark") << QByteArray("\x1A") << QByteArrayList{} << qint64(0);
    QTest::newRow("inside a line it is a byte")
        << QByteArray("a\x1A\r\nb") << QByteArrayList{"a\x1A", "b"} << qint64(5);
    QTest::newRow("before the last line end it is a byte")
        << QByteArray("a\x1A\r\n") << QByteArrayList{"a\x1A"} << qint64(4);
    const QByteArray full(chunk, 'y');
    QTest::newRow("the mark alone in the second chunk")
        << full + "\x1A" << QByteArrayList{full} << qint64(chunk);
}

void TestLineReader::dosEndOfFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArrayList, expected);
    QFETCH(qint64, size);

    const QString file = path(QStringLiteral("dos"));
    writeFile(file, content);
    LineReader reader(file);
    QCOMPARE(reader.size(), size);
    QCOMPARE(readAll(reader).lines, expected);
    QCOMPARE(reader.bytesRead(), size);

    // Read again from a line's start, as a batch that failed is read again.
    if (!expected.isEmpty()) {
        reader.rewind(0, 0);
        QCOMPARE(readAll(reader).lines, expected);
    }
}

void TestLineReader::missingFile()
{
    const QString file = path(QStringLiteral("does-not-exist"));
    try {
        LineReader reader(file);
        QFAIL("no failure");
    } catch (const Failure& failure) {
        QCOMPARE(failure.number(), int(FailureNumber::FileAccess));
        QVERIFY2(failure.description().contains(QDir::toNativeSeparators(file)),
                 qPrintable(failure.description()));
    }
}

void TestLineReader::folderIsNoFile()
{
    QVERIFY_THROWS_EXCEPTION(Failure, LineReader reader(dir_.path()));
}

void TestLineReader::lineOfLongestLength()
{
    const QString file = path(QStringLiteral("longest"));
    const QByteArray longest(LineReader::maxLineBytes, 'l');
    writeFile(file, longest + "\r\n" + longest);
    LineReader reader(file);
    QByteArray line;
    QVERIFY(reader.readLine(line));
    QCOMPARE(line.size(), qsizetype(LineReader::maxLineBytes));
    QVERIFY(reader.readLine(line));
    QCOMPARE(line.size(), qsizetype(LineReader::maxLineBytes));
    QVERIFY(!reader.readLine(line));
}

void TestLineReader::lineTooLong_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<int>("lineNumber");

    QTest::newRow("first line, no end") << QByteArray() << QByteArray() << 1;
    QTest::newRow("first line, CR behind") << QByteArray() << QByteArray("\r\nb\r\n") << 1;
    QTest::newRow("third line") << QByteArray("a\r\nb\r") << QByteArray("\r\n") << 3;
}

void TestLineReader::lineTooLong()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, tail);
    QFETCH(int, lineNumber);

    const QString file = path(QStringLiteral("too-long"));
    writeFile(file, head + QByteArray(LineReader::maxLineBytes + 1, 'x') + tail);
    LineReader reader(file);
    QByteArray line;
    for (int i = 1; i < lineNumber; ++i)
        QVERIFY(reader.readLine(line));
    try {
        reader.readLine(line);
        QFAIL("no failure");
    } catch (const Failure& failure) {
        QCOMPARE(failure.number(), int(FailureNumber::FileAccess));
        QCOMPARE(failure.description(), QStringLiteral("Zeile %1 in %2 ist länger als 16 MB")
                                            .arg(lineNumber)
                                            .arg(QDir::toNativeSeparators(file)));
    }
}

void TestLineReader::overLongLineIsCut_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QByteArrayList>("lines");

    // The long line's start stands for it; its end anywhere in a later chunk, or none.
    const QByteArray cut = "<cut>";
    const qsizetype over = LineReader::maxLineBytes + 1;
    QTest::newRow("only line, no end")
        << QByteArray() << over << QByteArray() << QByteArrayList{cut};
    QTest::newRow("first line, CR LF, one more")
        << QByteArray() << over << QByteArray("\r\nb\r\n") << QByteArrayList{cut, "b"};
    QTest::newRow("third line, CR alone") << QByteArray("a\r\nb\r") << over << QByteArray("\rc")
                                          << QByteArrayList{"a", "b", cut, "c"};
    // Its CR the last byte of a chunk, the LF the first of the next.
    QTest::newRow("CR LF across two chunks")
        << QByteArray() << (LineReader::maxLineBytes / chunk + 1) * chunk - 1 << QByteArray("\r\nd")
        << QByteArrayList{cut, "d"};
}

void TestLineReader::overLongLineIsCut()
{
    QFETCH(QByteArray, before);
    QFETCH(qsizetype, length);
    QFETCH(QByteArray, after);
    QFETCH(QByteArrayList, lines);
    QByteArray longLine(length, 'x');
    for (qsizetype i = 0; i < LineReader::keptBytesOfOverLongLine + 10; ++i)
        longLine[i] = char('a' + i % 26);
    const QString file = path(QStringLiteral("cut"));
    writeFile(file, before + longLine + after);

    LineReader reader(file, LineReader::OverLongLine::Cut);
    QByteArray line;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QVERIFY(reader.readLine(line));
        const bool isCut = lines.at(i) == "<cut>";
        QCOMPARE(reader.lineWasCut(), isCut);
        QCOMPARE(line, isCut ? longLine.left(LineReader::keptBytesOfOverLongLine) : lines.at(i));
        QCOMPARE(reader.lineNumber(), qint64(i + 1));
    }
    QVERIFY(!reader.readLine(line));
    QCOMPARE(reader.bytesRead(), qint64(before.size() + length + after.size()));
}

void TestLineReader::closeTwice()
{
    const QString file = path(QStringLiteral("close"));
    writeFile(file, "a\r\nb\r\n");
    LineReader reader(file);
    QByteArray line;
    QVERIFY(reader.readLine(line));
    QCOMPARE(line, QByteArray("a"));
    reader.close();
    reader.close();
    QVERIFY(!reader.readLine(line));
    // The file is free again.
    QVERIFY(QFile::remove(file));
}

QTEST_GUILESS_MAIN(TestLineReader)
#include "tst_LineReader.moc"
