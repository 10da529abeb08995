// morvtoorb-batch --check as a shell sees it: the report on stdout, its last line the summary,
// exit status 0 for a database that will take a run and 3 for one that will not.
#include "BatchFixture.h"

#include <QTest>

using namespace morv;
using namespace morv::test;

class tst_BatchCheck : public QObject {
    Q_OBJECT

private slots:
    void readyDatabase();
    void notReady_data();
    void notReady();
    void usageNamesTheCheck();
};

void tst_BatchCheck::readyDatabase()
{
    BatchFixture fx;
    QCOMPARE(fx.runArguments(
                 {QStringLiteral("--check"), QStringLiteral("--company"), QStringLiteral("3")}),
             0);
    const QStringList out = fx.out->lines();
    QVERIFY2(!out.isEmpty(), qPrintable(fx.err->text()));
    QCOMPARE(out.first(), QStringLiteral("Server"));
    QCOMPARE(out.last(), QStringLiteral("Bereit für die Konvertierung."));
    for (const char* group : {"Anweisungsformen", "Vergleich", "Tabellen", "Rechte",
                              "frühere Importe", "Mandant", "Schreibprobe"})
        QVERIFY2(out.contains(QString::fromUtf8(group)), group);
    QVERIFY(out.contains(QStringLiteral("  OK       Mandant 3 Werkstatt Nord, mit aktivem "
                                        "Mitarbeiter, Default Mitarbeiter 77")));
    QCOMPARE(fx.err->text(), QString());
    QCOMPARE(fx.db.count(QStringLiteral("Adress")), 0);
}

void tst_BatchCheck::notReady_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("arguments");
    // The line that says why: on stdout where the check ran, else on stderr.
    QTest::addColumn<QString>("outLine");
    QTest::addColumn<QString>("errLine");
    QTest::newRow("a company that is not there")
        << "" << QStringList{"--check", "--company", "9"}
        << "  Fehler   Mandant 9 gibt es in der Orb-Datenbank nicht; es gibt: 3 Werkstatt Nord"
        << "";
    QTest::newRow("no database") << "no database" << QStringList{"--check"}
                                 << "  Fehler   Keine Verbindung zu "
                                 << "";
    QTest::newRow("no setting") << "no setting" << QStringList{"--check"} << ""
                                << "Kein Connectstring gespeichert.";
    QTest::newRow("a conversion's option")
        << "" << QStringList{"--check", "--dry-run"} << ""
        << "Die Optionen --check und --dry-run passen nicht zusammen.";
    QTest::newRow("a company that is no number")
        << "" << QStringList{"--check", "--company", "drei"} << ""
        << "--company erwartet die Nummer des Mandanten (CompCompId, eine ganze Zahl), nicht "
           "\"drei\".";
}

void tst_BatchCheck::notReady()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, arguments);
    QFETCH(QString, outLine);
    QFETCH(QString, errLine);
    BatchFixture fx;
    if (setup == QLatin1String("no setting"))
        fx.settings.removeConnectString();
    if (setup == QLatin1String("no database"))
        fx.settings.setConnectString(
            QStringLiteral("Provider=SQLite;Server=(local);Database=%1;")
                .arg(QDir(fx.db.folder()).filePath(QStringLiteral("fehlt.db"))));
    QCOMPARE(fx.runArguments(arguments), 3);
    const QStringList out = fx.out->lines();
    if (!outLine.isEmpty()) {
        QVERIFY2(std::any_of(out.cbegin(), out.cend(),
                             [&](const QString& line) { return line.startsWith(outLine); }),
                 qPrintable(fx.out->text()));
        QCOMPARE(out.last(), QStringLiteral("Nicht bereit: 1 Befund verhindert einen Lauf."));
    }
    if (!errLine.isEmpty())
        QVERIFY2(fx.err->lines().contains(errLine), qPrintable(fx.err->text()));
}

void tst_BatchCheck::usageNamesTheCheck()
{
    BatchFixture fx;
    QCOMPARE(fx.runArguments({QStringLiteral("--help")}), 0);
    const QStringList out = fx.out->lines();
    QVERIFY(out.contains(QStringLiteral("        morvtoorb-batch --check [--company ID]")));
    QVERIFY(out.contains(QStringLiteral("  mit --check: 0 bereit, 3 nicht bereit (die Befunde mit "
                                        "\"Fehler\" sagen, was zu tun ist)")));
}

QTEST_GUILESS_MAIN(tst_BatchCheck)
#include "tst_BatchCheck.moc"
