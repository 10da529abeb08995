/*
 * Checks how raw lines of an export become text, keys and dates. The main path runs from bytes
 * through the repair of seven DOS letters and Windows-1252 decoding to a split at the three
 * characters "," and the removal of leftover quotes. Address lines go through all of it in one
 * call, while vehicle lines are split first and stripped by the caller. A slot whose name ends in
 * _data fills a table, and the slot without that ending runs once per row. The tests share no
 * state: each builds its input from the small helpers at the top.
 */
#include "ExportLine.h"
#include "Failure.h"
#include "RecordingInteraction.h"

#include <QStringDecoder>
#include <QTest>

using namespace morv;

namespace {

// The 15 quoted fields of a DebiAddr line, joined as the export writes them.
QByteArray quotedLine(const QList<QByteArray>& fields)
{
    QByteArray line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += ',';
        // Nothing is escaped: a quote or a "," inside a field goes out as it is.
        // addressLineWithMorePieces relies on this to make one field fall into two.
        line += '"' + fields.at(i) + '"';
    }
    return line;
}

// Field 6 holds the only byte above 0x7F, the DOS ü 0x81. The list is returned by value, so a test
// can change or shorten its own copy.
QList<QByteArray> exampleFields()
{
    return {"4711",        "",      "",       "MUELLER", "Herr",    "Hans",    "M\x81ller", "",
            "Hauptstr. 1", "12345", "Berlin", "",        "030 111", "030 222", "030 333"};
}

// Byte i sits at index i, so roundTripOfAllBytes can compare the character at i with i itself.
QByteArray allBytes()
{
    QByteArray bytes;
    // The counter is an int because a char cannot reach 256 and the loop would not end.
    for (int i = 0; i < 256; ++i)
        bytes.append(static_cast<char>(i));
    return bytes;
}

} // namespace

class TestExportLine : public QObject {
    Q_OBJECT

private slots:
    void exampleAddressLine();
    void decodeByte_data();
    void decodeByte();
    void roundTripOfAllBytes();
    void undefinedBytesComeBack();
    void definedBytesMatchSystemCodec();
    void encodeUnrepresentable();
    void decodingTwiceChangesNothing();
    void split_data();
    void split();
    void stripQuotes_data();
    void stripQuotes();
    void stripQuotesTooFew();
    void addressLineTooFew_data();
    void addressLineTooFew();
    void addressLineWithMorePieces();
    void vehicleLine();
    void convertKey_data();
    void convertKey();
    void convertDate_data();
    void convertDate();
    void countSeparators_data();
    void countSeparators();
    void countSeparatorsOverflow_data();
    void countSeparatorsOverflow();
};

void TestExportLine::exampleAddressLine()
{
    const QStringList fields = decodeAddressLine(quotedLine(exampleFields()));
    // The size is checked first because a failed QCOMPARE leaves the function, so the at() calls
    // below never run past the end of a short list.
    QCOMPARE(fields.size(), 15);
    QCOMPARE(fields.at(0), QStringLiteral("4711"));
    // QString treats null and empty as equal, so either one passes here.
    QCOMPARE(fields.at(1), QString());
    QCOMPARE(fields.at(2), QString());
    QCOMPARE(fields.at(3), QStringLiteral("MUELLER"));
    QCOMPARE(fields.at(4), QStringLiteral("Herr"));
    QCOMPARE(fields.at(5), QStringLiteral("Hans"));
    // The input has 0x81, which plain Windows-1252 decoding turns into U+0081. The ü appears only
    // if the code page repair ran before decoding.
    QCOMPARE(fields.at(6), QStringLiteral("Müller"));
    QCOMPARE(fields.at(8), QStringLiteral("Hauptstr. 1"));
    QCOMPARE(fields.at(14), QStringLiteral("030 333"));
    for (const QString& field : fields)
        QVERIFY2(!field.contains(u'"'), qPrintable(field));
}

// The seven repaired bytes lose their Windows-1252 meaning: 225 would be á and 132 a low double
// quote. The repair works byte by byte without looking at neighbours, so 132 and 228 both end as
// ä.
void TestExportLine::decodeByte_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<QString>("expected");

    // The seven DOS letters.
    QTest::newRow("142 -> Ä") << 142 << QStringLiteral("Ä");
    QTest::newRow("132 -> ä") << 132 << QStringLiteral("ä");
    QTest::newRow("153 -> Ö") << 153 << QStringLiteral("Ö");
    QTest::newRow("148 -> ö") << 148 << QStringLiteral("ö");
    QTest::newRow("154 -> Ü") << 154 << QStringLiteral("Ü");
    QTest::newRow("129 -> ü") << 129 << QStringLiteral("ü");
    QTest::newRow("225 -> ß") << 225 << QStringLiteral("ß");
    // Everything else keeps its Windows-1252 meaning.
    QTest::newRow("228 stays ä") << 228 << QStringLiteral("ä");
    QTest::newRow("196 stays Ä") << 196 << QStringLiteral("Ä");
    QTest::newRow("223 stays ß") << 223 << QStringLiteral("ß");
    // In DOS code pages 437 and 850 this byte is é, but it is not among the seven, so it keeps the
    // Windows-1252 low quote.
    QTest::newRow("130 stays U+201A") << 130 << QString(QChar(0x201A));
    QTest::newRow("128 euro") << 128 << QString(QChar(0x20AC));
    QTest::newRow("159 Y diaeresis") << 159 << QString(QChar(0x0178));
    // Windows-1252 assigns no character to 0x8D, so it decodes to the code point of the same
    // value.
    QTest::newRow("141 undefined") << 141 << QString(QChar(0x008D));
    QTest::newRow("160 nbsp") << 160 << QString(QChar(0x00A0));
    QTest::newRow("233 é") << 233 << QStringLiteral("é");
    QTest::newRow("65 A") << 65 << QStringLiteral("A");
    QTest::newRow("0 NUL") << 0 << QString(QChar(0));
}

void TestExportLine::decodeByte()
{
    QFETCH(int, byte);
    QFETCH(QString, expected);

    // The letters on both sides reveal a byte that is dropped, doubled or moved. Appending a char
    // keeps the length explicit, so the row with byte 0 does not cut the array short.
    const QByteArray raw = QByteArray("\"x") + char(byte) + "y\"";
    const QString decoded = decodeWindows1252(fixUpCodePage(raw));
    QCOMPARE(decoded, QStringLiteral("\"x") + expected + QStringLiteral("y\""));

    // The same byte inside field 3 of an address line.
    QList<QByteArray> fields = exampleFields();
    // This repeats the check through the whole address path, where splitting and quote removal
    // must leave the byte alone too.
    fields[3] = QByteArray("A") + char(byte) + "B";
    QCOMPARE(decodeAddressLine(quotedLine(fields)).at(3),
             QStringLiteral("A") + expected + QStringLiteral("B"));
}

// fixUpCodePage is left out on purpose: it sends two bytes to one letter, such as 132 and 228 to
// ä, so it cannot be reversed. Decoding and encoding alone must be exact inverses.
void TestExportLine::roundTripOfAllBytes()
{
    const QByteArray bytes = allBytes();
    const QString text = decodeWindows1252(bytes);
    QCOMPARE(text.size(), 256);
    QCOMPARE(encodeWindows1252(text), bytes);
    // Latin-1 outside 0x80 to 0x9F.
    for (int i = 0; i < 256; ++i) {
        // Windows-1252 and Latin-1 differ only in 0x80 to 0x9F; elsewhere the code point equals
        // the byte.
        if (i < 0x80 || i > 0x9F)
            QCOMPARE(text.at(i).unicode(), char16_t(i));
    }
}

void TestExportLine::undefinedBytesComeBack()
{
    // These are the five bytes without a character in Windows-1252. They must survive decoding and
    // encoding, or a line written back would lose data. 0x81 stays U+0081 here because no code
    // page repair runs.
    for (const int byte : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
        const QByteArray raw(1, char(byte));
        const QString text = decodeWindows1252(raw);
        QCOMPARE(text, QString(QChar(byte)));
        QCOMPARE(encodeWindows1252(text), raw);
    }
}

void TestExportLine::definedBytesMatchSystemCodec()
{
    QStringDecoder decoder("windows-1252");
    // Whether Qt knows this codec by name depends on how it was built, so its absence skips the
    // test instead of failing it.
    if (!decoder.isValid())
        QSKIP("no Windows-1252 codec in this Qt");
    for (int byte = 0; byte < 256; ++byte) {
        // Codecs may disagree about the five unassigned bytes. undefinedBytesComeBack fixes what
        // is expected for them.
        if (byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D)
            continue;
        const QByteArray raw(1, char(byte));
        // decode() returns a lazy object, and assigning it to a QString performs the conversion.
        // With auto the variable would not hold a string.
        const QString expected = decoder.decode(raw);
        QVERIFY2(decodeWindows1252(raw) == expected, qPrintable(QString::number(byte)));
    }
}

void TestExportLine::encodeUnrepresentable()
{
    QCOMPARE(encodeWindows1252(QStringLiteral("€‚Ÿ")), QByteArray("\x80\x82\x9F"));
    // The literal is split because \xF3d would be read as one hex escape. Ł and ź have no
    // Windows-1252 byte and become '?', while ó becomes 0xF3.
    QCOMPARE(encodeWindows1252(QStringLiteral("Łódź")), QByteArray("?\xF3"
                                                                   "d?"));
    // Byte 0x80 belongs to the euro sign, so U+0080 must not be passed through, unlike the code
    // points of the five unassigned bytes.
    QCOMPARE(encodeWindows1252(QString(QChar(0x0080))), QByteArray("?"));
    // Cutting U+0100 down to its low byte would give NUL, so the range has to be tested before
    // narrowing.
    QCOMPARE(encodeWindows1252(QString(QChar(0x0100))), QByteArray("?"));
    // One character beyond 16 bits, one '?'.
    QCOMPARE(encodeWindows1252(QString::fromUcs4(U"a\U0001F697b")), QByteArray("a?b"));
    // A lone surrogate.
    QCOMPARE(encodeWindows1252(QString(QChar(0xD800))), QByteArray("?"));
    QCOMPARE(encodeWindows1252(QString()), QByteArray());
}

void TestExportLine::decodingTwiceChangesNothing()
{
    // The deferral file holds fixed-up lines written back as Windows-1252; the second pass
    // decodes them again and must get the same text.
    const QByteArray once = fixUpCodePage(allBytes());
    // This holds because no byte produced by the repair is itself one of the seven: 132 becomes
    // 228, and 228 stays 228.
    QCOMPARE(fixUpCodePage(once), once);
    const QString text = decodeWindows1252(once);
    QCOMPARE(decodeWindows1252(fixUpCodePage(encodeWindows1252(text))), text);

    const QByteArray line = quotedLine(exampleFields());
    // Quotes and separators must survive the trip as well, since the written line is split again
    // by decodeAddressLine.
    const QByteArray written = encodeWindows1252(decodeWindows1252(fixUpCodePage(line)));
    QCOMPARE(decodeAddressLine(written), decodeAddressLine(line));
}

// A separator is exactly "," and takes the closing quote of one field and the opening quote of the
// next. The first piece therefore keeps its leading quote and the last its trailing one, which
// stripQuotes removes later.
void TestExportLine::split_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("pieces");

    // An empty line gives no pieces at all, not one empty piece.
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("no separator") << QStringLiteral("abc") << QStringList{"abc"};
    QTest::newRow("one quote") << QStringLiteral("\"") << QStringList{"\""};
    QTest::newRow("two fields") << QStringLiteral("\"a\",\"b\"") << QStringList{"\"a", "b\""};
    // In "","","" the separators start at index 1 and 4, which leaves a lone quote, an empty piece
    // and a lone quote.
    QTest::newRow("empty fields") << QStringLiteral("\"\",\"\",\"\"")
                                  << QStringList{"\"", "", "\""};
    QTest::newRow("only a separator") << QStringLiteral("\",\"") << QStringList{"", ""};
    // The search goes on behind the separator just found. The first match uses index 0 to 2, so
    // its last quote cannot open a second one, and ," remains.
    QTest::newRow("overlapping") << QStringLiteral("\",\",\"") << QStringList{"", ",\""};
    QTest::newRow("comma without quotes")
        << QStringLiteral("\"a,b\",\"c\"") << QStringList{"\"a,b", "c\""};
    QTest::newRow("blank after comma")
        << QStringLiteral("\"a\", \"b\"") << QStringList{"\"a\", \"b\""};
    QTest::newRow("separator at the end") << QStringLiteral("\"a\",\"") << QStringList{"\"a", ""};
    QTest::newRow("quote inside") << QStringLiteral("\"a\"b\",\"c\"")
                                  << QStringList{"\"a\"b", "c\""};
}

void TestExportLine::split()
{
    QFETCH(QString, line);
    QFETCH(QStringList, pieces);
    QCOMPARE(splitAtSeparators(line), pieces);
    // A vehicle line is split on its bytes, as they come from the file.
    QCOMPARE(splitVehicleLine(line.toLatin1()), pieces);
}

// Quotes are removed wherever they stand in a piece, but only in the first count pieces.
void TestExportLine::stripQuotes_data()
{
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("exact") << QStringList{"\"a", "b", "c\""} << 3 << QStringList{"a", "b", "c"};
    QTest::newRow("quote inside") << QStringList{"\"a\"b\"", "\"\"", "c\""} << 3
                                  << QStringList{"ab", "", "c"};
    QTest::newRow("beyond count untouched")
        << QStringList{"\"a", "b\"", "\"c\""} << 2 << QStringList{"a", "b", "\"c\""};
    QTest::newRow("zero count") << QStringList{"\"a\""} << 0 << QStringList{"\"a\""};
    QTest::newRow("nothing to strip") << QStringList{"x", "y"} << 2 << QStringList{"x", "y"};
}

void TestExportLine::stripQuotes()
{
    QFETCH(QStringList, pieces);
    QFETCH(int, count);
    QFETCH(QStringList, expected);
    // The namespace is needed because the test slot of the same name would otherwise be found
    // first. The list is changed in place.
    morv::stripQuotes(pieces, count);
    QCOMPARE(pieces, expected);
}

void TestExportLine::stripQuotesTooFew()
{
    QStringList pieces{"\"a", "b", "c\""};
    try {
        morv::stripQuotes(pieces, 15);
        QFAIL("no failure");
    } catch (const Failure& failure) {
        QCOMPARE(failure.number(), int(FailureNumber::Runtime));
        // The message carries the number of pieces found and the number asked for, here 3 and 15.
        QCOMPARE(failure.description(), QStringLiteral("Zeile hat nur 3 von 15 Feldern"));
    }
    // Nothing was stripped.
    QCOMPARE(pieces, (QStringList{"\"a", "b", "c\""}));
}

void TestExportLine::addressLineTooFew_data()
{
    QTest::addColumn<QByteArray>("raw");

    QList<QByteArray> fourteen = exampleFields();
    fourteen.removeLast();
    QTest::newRow("empty line") << QByteArray();
    QTest::newRow("one field") << QByteArray("\"4711\"");
    QTest::newRow("14 fields") << quotedLine(fourteen);
    // There are fifteen values but no "," between them, so the split yields a single piece.
    QTest::newRow("commas without quotes") << QByteArray("1,2,3,4,5,6,7,8,9,10,11,12,13,14,15");
}

void TestExportLine::addressLineTooFew()
{
    QFETCH(QByteArray, raw);
    // If nothing is thrown this ends the test, so the second call below can count on reaching its
    // catch block, where number and text are checked.
    QVERIFY_THROWS_EXCEPTION(Failure, decodeAddressLine(raw));
    try {
        decodeAddressLine(raw);
    } catch (const Failure& failure) {
        QCOMPARE(failure.number(), int(FailureNumber::Runtime));
        // The count of pieces found differs from row to row, so only the fixed end of the message
        // is compared.
        QVERIFY(failure.description().contains(QStringLiteral("von 15 Feldern")));
    }
}

void TestExportLine::addressLineWithMorePieces()
{
    QList<QByteArray> fields = exampleFields();
    fields.append("extra");
    QStringList decoded = decodeAddressLine(quotedLine(fields));
    // Too many pieces are no failure, unlike too few. Quotes are stripped from the first 15 only,
    // so the piece at index 15 keeps its closing quote.
    QCOMPARE(decoded.size(), 16);
    QCOMPARE(decoded.at(14), QStringLiteral("030 333"));
    QCOMPARE(decoded.at(15), QStringLiteral("extra\"")); // read by no one, left as it is

    // A separator inside a field shifts the fields after it.
    fields = exampleFields();
    // Field 3 turns into pieces 3 and 4, so everything behind it moves up by one: the name from 6
    // is found at 7, and the last phone number from 14 lands at 15, beyond the stripped range.
    fields[3] = "MUELLER\",\"JUN";
    decoded = decodeAddressLine(quotedLine(fields));
    QCOMPARE(decoded.size(), 16);
    QCOMPARE(decoded.at(3), QStringLiteral("MUELLER"));
    QCOMPARE(decoded.at(4), QStringLiteral("JUN"));
    QCOMPARE(decoded.at(7), QStringLiteral("Müller"));
    QCOMPARE(decoded.at(15), QStringLiteral("030 333\""));
}

void TestExportLine::vehicleLine()
{
    const QByteArray raw =
        quotedLine({"4711", "B-XY 123", "VW Golf", "Gr\x81n", "WVW123", "05032001"});
    // The bytes are decoded with the DOS repair here, as 0x81 comes out as ü, but quotes stay and
    // the number of pieces is not checked.
    QStringList pieces = splitVehicleLine(raw);
    QCOMPARE(pieces.size(), 6);
    QCOMPARE(pieces.at(0), QStringLiteral("\"4711")); // not stripped yet
    QCOMPARE(pieces.at(5), QStringLiteral("05032001\""));
    // Stripping is also where a line with too few fields would fail, so a caller that skips the
    // size check must be ready for a Failure.
    morv::stripQuotes(pieces, vehicleFieldCount);
    QCOMPARE(pieces, (QStringList{"4711", "B-XY 123", "VW Golf", "Grün", "WVW123", "05032001"}));

    // Lines with 0, 5 or 7 fields pass through without a failure; judging the count is left to the
    // caller.
    QCOMPARE(splitVehicleLine(QByteArray()).size(), 0);
    QCOMPARE(splitVehicleLine(quotedLine({"1", "2", "3", "4", "5"})).size(), 5);
    QCOMPARE(splitVehicleLine(quotedLine({"1", "2", "3", "4", "5", "6", "7"})).size(), 7);
}

// A key may have blanks or a tab around it and one sign directly before its digits, and must fit
// into 32 bits. Rows marked false carry a key of 0 that is not compared.
void TestExportLine::convertKey_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("numeric");
    QTest::addColumn<int>("key");

    QTest::newRow("plain") << QStringLiteral("4711") << true << 4711;
    QTest::newRow("leading zeros") << QStringLiteral("00417") << true << 417;
    QTest::newRow("zero") << QStringLiteral("0") << true << 0;
    // The limit applies to the value, not to the number of digits, so leading zeros must not cause
    // an overflow.
    QTest::newRow("many zeros") << QStringLiteral("0000000000000000042") << true << 42;
    QTest::newRow("plus") << QStringLiteral("+12") << true << 12;
    QTest::newRow("minus") << QStringLiteral("-12") << true << -12;
    QTest::newRow("blanks around") << QStringLiteral("  12  ") << true << 12;
    QTest::newRow("tab before") << QStringLiteral("\t12") << true << 12;
    QTest::newRow("blank before sign") << QStringLiteral(" -7") << true << -7;
    QTest::newRow("largest") << QStringLiteral("2147483647") << true << 2147483647;
    // Written as a subtraction because 2147483648 does not fit an int, so the direct literal would
    // have a wider type than the column.
    QTest::newRow("smallest") << QStringLiteral("-2147483648") << true << int(-2147483647 - 1);
    QTest::newRow("above range") << QStringLiteral("2147483648") << false << 0;
    QTest::newRow("below range") << QStringLiteral("-2147483649") << false << 0;
    QTest::newRow("ten digits above") << QStringLiteral("9999999999") << false << 0;
    QTest::newRow("very long") << QStringLiteral("123456789012345678901234567890") << false << 0;
    QTest::newRow("empty") << QString() << false << 0;
    QTest::newRow("blanks only") << QStringLiteral("   ") << false << 0;
    QTest::newRow("12a") << QStringLiteral("12a") << false << 0;
    QTest::newRow("a12") << QStringLiteral("a12") << false << 0;
    QTest::newRow("inner blank") << QStringLiteral("1 2") << false << 0;
    QTest::newRow("sign only plus") << QStringLiteral("+") << false << 0;
    QTest::newRow("sign only minus") << QStringLiteral("-") << false << 0;
    QTest::newRow("two signs") << QStringLiteral("--5") << false << 0;
    QTest::newRow("blank after sign") << QStringLiteral("- 5") << false << 0;
    QTest::newRow("fraction") << QStringLiteral("12.5") << false << 0;
    QTest::newRow("grouping") << QStringLiteral("1.000") << false << 0;
    QTest::newRow("quote left") << QStringLiteral("\"12") << false << 0;
    // These count as digits in Unicode, so a test with QChar::isDigit() would let them in. Only 0
    // to 9 are accepted.
    QTest::newRow("arabic-indic digits") << QString::fromUtf8("\u0661\u0662") << false << 0;
}

void TestExportLine::convertKey()
{
    QFETCH(QString, field);
    QFETCH(bool, numeric);
    QFETCH(int, key);
    const std::optional<qint32> result = morv::convertKey(field);
    QCOMPARE(result.has_value(), numeric);
    // An empty optional must not be dereferenced, so the key is read only where a number is
    // expected.
    if (numeric)
        QCOMPARE(*result, key);
}

// The text is read as two digits for the day, two for the month and four for the year. Values that
// are too large for day or month become 1, and years below 1900 become 1900. What is still no date
// gives the fallback and a beep, while a text that is not 8 characters long gives the fallback
// silently.
void TestExportLine::convertDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("expected");
    QTest::addColumn<int>("beeps");

    // The fallback is itself a valid date, so the returned value alone does not tell a failed
    // conversion from a real 1 January 1950.
    const QDate none(1950, 1, 1);
    QTest::newRow("5 March 2001") << QStringLiteral("05032001") << QDate(2001, 3, 5) << 0;
    QTest::newRow("31 December 1999") << QStringLiteral("31121999") << QDate(1999, 12, 31) << 0;
    QTest::newRow("29 February leap") << QStringLiteral("29022000") << QDate(2000, 2, 29) << 0;
    // Month 13 is replaced by 1 while day 5 and year 2001 stay, giving 5 January 2001 without a
    // beep.
    QTest::newRow("month 13") << QStringLiteral("05132001") << QDate(2001, 1, 5) << 0;
    QTest::newRow("month 99") << QStringLiteral("15992001") << QDate(2001, 1, 15) << 0;
    QTest::newRow("day 32") << QStringLiteral("32032001") << QDate(2001, 3, 1) << 0;
    QTest::newRow("year below 1900") << QStringLiteral("05031899") << QDate(1900, 3, 5) << 0;
    QTest::newRow("year 0000") << QStringLiteral("05030000") << QDate(1900, 3, 5) << 0;
    QTest::newRow("year 1900") << QStringLiteral("01011900") << QDate(1900, 1, 1) << 0;
    QTest::newRow("year 9999") << QStringLiteral("31129999") << QDate(9999, 12, 31) << 0;
    QTest::newRow("all bounds") << QStringLiteral("99991234") << QDate(1900, 1, 1) << 0;
    QTest::newRow("blank before day") << QStringLiteral(" 5032001") << QDate(2001, 3, 5) << 0;
    // Day 31 and month 2 each lie within their bounds, so nothing is replaced. Only the calendar
    // check refuses the combination.
    QTest::newRow("31 February") << QStringLiteral("31022001") << none << 1;
    QTest::newRow("29 February no leap") << QStringLiteral("29022001") << none << 1;
    // Zero is not corrected the way too large values are, so day 0 and month 0 end in the
    // fallback.
    QTest::newRow("eight zeros") << QStringLiteral("00000000") << none << 1;
    QTest::newRow("day 0") << QStringLiteral("00032001") << none << 1;
    QTest::newRow("month 0") << QStringLiteral("05002001") << none << 1;
    QTest::newRow("day AB") << QStringLiteral("AB032001") << none << 1;
    QTest::newRow("month x") << QStringLiteral("051x2001") << none << 1;
    QTest::newRow("year with letters") << QStringLiteral("0503200A") << none << 1;
    // This has 8 characters and so gets past the length check, but the month is then read as ".0".
    QTest::newRow("with dots") << QStringLiteral("05.03.01") << none << 1;
    QTest::newRow("sign in day") << QStringLiteral("-1032001") << none << 1;
    QTest::newRow("blank day") << QStringLiteral("  032001") << none << 1;
    QTest::newRow("blank inside year") << QStringLiteral("050320 1") << none << 1;
    QTest::newRow("7 characters") << QStringLiteral("0503200") << none << 0;
    QTest::newRow("9 characters") << QStringLiteral("050320011") << none << 0;
    QTest::newRow("empty") << QString() << none << 0;
    QTest::newRow("10 with dots") << QStringLiteral("05.03.2001") << none << 0;
}

void TestExportLine::convertDate()
{
    QFETCH(QString, text);
    QFETCH(QDate, expected);
    QFETCH(int, beeps);

    // A new recorder for each row keeps the beeps of earlier rows out of the count.
    morv::test::RecordingInteraction interaction;
    const QString before = text;
    QCOMPARE(morv::convertDate(text, interaction), expected);
    QCOMPARE(interaction.beeps, beeps);
    // The corrections to day, month and year must not show up in the caller's string.
    QCOMPARE(text, before);
    QVERIFY(interaction.messages.isEmpty());
    QCOMPARE(noDate(), QDate(1950, 1, 1));
}

// Counting works on the raw bytes, before any decoding or repair. A line of n fields has n - 1
// separators, so 15 fields give 14.
void TestExportLine::countSeparators_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("count");

    QList<QByteArray> fourteen = exampleFields();
    fourteen.removeLast();
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("no separator") << QByteArray("\"abc\"") << 0;
    QTest::newRow("15 fields") << quotedLine(exampleFields()) << 14;
    QTest::newRow("14 fields") << quotedLine(fourteen) << 13;
    QTest::newRow("6 fields") << quotedLine({"1", "2", "3", "4", "5", "6"}) << 5;
    QTest::newRow("only a separator") << QByteArray("\",\"") << 1;
    QTest::newRow("overlapping") << QByteArray("\",\",\"") << 1;
    // Two complete separators side by side share no quote, so both count, unlike in the
    // overlapping row.
    QTest::newRow("two in a row") << QByteArray("\",\"\",\"") << 2;
    QTest::newRow("commas without quotes") << QByteArray("1,2,3") << 0;
    QTest::newRow("raw bytes undecoded") << QByteArray("\"M\x81ller\",\"\xE1\"") << 1;

    // Positions are 1-based; the old program held them as 16-bit numbers.
    QByteArray atLimit(32766, 'x');
    // After 32766 other bytes the separator starts at position 32767, the largest signed 16-bit
    // value, and is still accepted.
    atLimit += "\",\"";
    QTest::newRow("separator at 32767") << atLimit << 1;
    QByteArray earlyAndLongTail = QByteArray("\",\"") + QByteArray(40000, 'x');
    // The limit concerns where a separator starts, not how long the line is.
    QTest::newRow("long line, separator early") << earlyAndLongTail << 1;
    QByteArray partial(32767, 'x');
    // The final quote is missing, so nothing matches at position 32768 and there is no position
    // that could overflow.
    partial += "\",";
    QTest::newRow("no full separator beyond the limit") << partial << 0;
}

void TestExportLine::countSeparators()
{
    QFETCH(QByteArray, line);
    QFETCH(int, count);
    QCOMPARE(morv::countSeparators(line), count);
}

void TestExportLine::countSeparatorsOverflow_data()
{
    QTest::addColumn<QByteArray>("line");

    QByteArray justBeyond(32767, 'x');
    justBeyond += "\",\"";
    QTest::newRow("separator at 32768") << justBeyond;
    // The first separator starts at 1 and the second at 1 + 3 + 40000 = 40004. A valid count so
    // far does not prevent the failure.
    QByteArray afterOne = QByteArray("\",\"") + QByteArray(40000, 'x') + "\",\"";
    QTest::newRow("second separator far out") << afterOne;
}

void TestExportLine::countSeparatorsOverflow()
{
    QFETCH(QByteArray, line);
    try {
        morv::countSeparators(line);
        QFAIL("no failure");
    } catch (const Failure& failure) {
        QCOMPARE(failure.number(), int(FailureNumber::Runtime));
        QVERIFY(failure.description().startsWith(QStringLiteral("Überlauf")));
    }
}

// The test needs no window system, so it runs with a QCoreApplication. The moc output is included
// below because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(TestExportLine)
#include "tst_ExportLine.moc"
