/*
 * Checks the text forms of whole numbers and the counter that is kept as text. The forms tests run
 * one value through the formatting functions and through the markers that set numbers between
 * slashes. The counter tests add one to a numeric text, or expect a Failure when the text is no
 * number.
 */
#include "Failure.h"
#include "NumberForms.h"
#include "RecordStamps.h"

#include <QTest>

using namespace morv;

class TestNumberForms : public QObject {
    Q_OBJECT

private slots:
    void forms_data();
    void forms();
    void incrementedCounter_data();
    void incrementedCounter();
    void counterNotNumeric_data();
    void counterNotNumeric();
};

void TestNumberForms::forms_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("signPosition");
    QTest::addColumn<QString>("zero");

    // A blank takes the place of the sign for zero and positive numbers; a negative number has its
    // minus there instead.
    QTest::newRow("positive") << qint64(4711) << QStringLiteral(" 4711") << QStringLiteral("4711");
    QTest::newRow("zero") << qint64(0) << QStringLiteral(" 0") << QStringLiteral("0");
    QTest::newRow("negative") << qint64(-5) << QStringLiteral("-5") << QStringLiteral("-5");
    QTest::newRow("417") << qint64(417) << QStringLiteral(" 417") << QStringLiteral("417");
    QTest::newRow("no grouping") << qint64(1234567) << QStringLiteral(" 1234567")
                                 << QStringLiteral("1234567");
    QTest::newRow("largest 32-bit")
        << qint64(2147483647) << QStringLiteral(" 2147483647") << QStringLiteral("2147483647");
    QTest::newRow("smallest 32-bit")
        << qint64(-2147483648LL) << QStringLiteral("-2147483648") << QStringLiteral("-2147483648");
}

void TestNumberForms::forms()
{
    QFETCH(qint64, value);
    QFETCH(QString, signPosition);
    QFETCH(QString, zero);
    QCOMPARE(withSignPosition(value), signPosition);
    QCOMPARE(formatZero(value), zero);
    QCOMPARE(plainDecimal(value), zero);
    // The markers take 32-bit numbers, so a row beyond that range would be changed by the cast and
    // fail here.
    QCOMPARE(addressMarker(qint32(value)), u'/' + zero + u'/');
    QCOMPARE(companyLinkMarker(qint32(value), 417), u'/' + zero + QStringLiteral("/417/"));
    // The value now stands second, so both places see negative and extreme numbers: 4711 gives
    // "/4711/417/" above and "/3/4711/" here.
    QCOMPARE(companyLinkMarker(3, qint32(value)), QStringLiteral("/3/") + zero + u'/');
}

void TestNumberForms::incrementedCounter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("0") << QStringLiteral("0") << QStringLiteral("1");
    QTest::newRow("41") << QStringLiteral("41") << QStringLiteral("42");
    QTest::newRow("9") << QStringLiteral("9") << QStringLiteral("10");
    QTest::newRow("blanks around") << QStringLiteral(" 7 ") << QStringLiteral("8");
    QTest::newRow("leading zeros") << QStringLiteral("007") << QStringLiteral("8");
    QTest::newRow("negative") << QStringLiteral("-1") << QStringLiteral("0");
    QTest::newRow("fraction") << QStringLiteral("1.5") << QStringLiteral("2.5");
    // The result must keep all its digits; Qt's default format for a double would give "1e+09".
    QTest::newRow("large") << QStringLiteral("999999999") << QStringLiteral("1000000000");
    QTest::newRow("beyond 32 bits") << QStringLiteral("4294967295") << QStringLiteral("4294967296");
}

void TestNumberForms::incrementedCounter()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The qualifier is needed: inside this class the bare name finds the test slot, which takes no
    // argument.
    QCOMPARE(morv::incrementedCounter(text), expected);
}

void TestNumberForms::counterNotNumeric_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("letters") << QStringLiteral("abc");
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks") << QStringLiteral("   ");
    QTest::newRow("number and letters") << QStringLiteral("12a");
    QTest::newRow("infinity") << QStringLiteral("inf");
}

void TestNumberForms::counterNotNumeric()
{
    QFETCH(QString, text);
    try {
        morv::incrementedCounter(text);
        // Reached only when nothing was thrown, so a text taken as a number cannot pass unnoticed.
        QFAIL("no failure");
    } catch (const Failure& failure) {
        QCOMPARE(failure.number(), int(FailureNumber::Runtime));
        QCOMPARE(failure.description(), QStringLiteral("Typen unverträglich"));
    }
}

QTEST_GUILESS_MAIN(TestNumberForms)
#include "tst_NumberForms.moc"
