// The batch converter's summary as a German reader reads it: decimal commas, times in seconds.
#include "BatchSummary.h"

#include <QTest>

using namespace morv;

class tst_BatchSummary : public QObject {
    Q_OBJECT

private slots:
    void seconds_data();
    void seconds();
    void summaryLines();
};

void tst_BatchSummary::seconds_data()
{
    QTest::addColumn<qint64>("milliseconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << qint64(0) << "0,000 s";
    QTest::newRow("below a second") << qint64(214) << "0,214 s";
    QTest::newRow("a second") << qint64(1000) << "1,00 s";
    QTest::newRow("seconds") << qint64(4268) << "4,27 s";
    QTest::newRow("just below ten, rounded up") << qint64(9996) << "10,0 s";
    QTest::newRow("tens") << qint64(41591) << "41,6 s";
    QTest::newRow("minutes") << qint64(416249) << "416,2 s";
}

void tst_BatchSummary::seconds()
{
    QFETCH(qint64, milliseconds);
    QFETCH(QString, text);
    QCOMPARE(secondsText(milliseconds), text);
}

void tst_BatchSummary::summaryLines()
{
    RunStatistics s;
    s.addressPass1 = {.lines = 5, .imported = 3, .statements = 4, .milliseconds = 873};
    s.addressPass2 = {.lines = 0, .milliseconds = 2};
    s.vehicles = {.lines = 3, .imported = 3, .statements = 10, .milliseconds = 12345};
    QCOMPARE(batchSummary(s, 41591),
             (QStringList{
                 QStringLiteral("Zusammenfassung:"),
                 QStringLiteral("  Adressen, Durchgang 1: 5 Zeilen, 3 importiert, 0 bereits "
                                "konvertiert, 0 doppelt in der Datei, 0 zurückgestellt, 0 "
                                "abgelehnt; 4 Anweisungen (0,8 je Zeile), 0,873 s"),
                 QStringLiteral("  Adressen, Durchgang 2: 0 Zeilen, 0 importiert, davon 0 mit "
                                "neuer ID, 0 bereits konvertiert, 0 doppelt in der Datei, 0 "
                                "abgelehnt; 0 Anweisungen (0 je Zeile), 0,002 s"),
                 QStringLiteral("  Fahrzeuge: 3 Zeilen, 3 importiert, 0 ohne Besitzer, 0 bereits "
                                "importiert, 0 doppelt in der Datei, 0 abgelehnt; 10 Anweisungen "
                                "(3,3 je Zeile), 12,3 s"),
                 QStringLiteral("  Laufzeit: 41,6 s"),
             }));
}

QTEST_GUILESS_MAIN(tst_BatchSummary)
#include "tst_BatchSummary.moc"
