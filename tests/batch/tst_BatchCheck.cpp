// morvtoorb-batch --check as a shell sees it: the report on stdout, its last line the summary,
// exit status 0 for a database that will take a run and 3 for one that will not.
#include "BatchFixture.h"

#include <QScopeGuard>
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
    const bool server = TestDatabase::onServer();
    const QByteArray before = server ? QByteArray() : databaseChecksum(fx.db);
    QCOMPARE(fx.runArguments(
                 {QStringLiteral("--check"), QStringLiteral("--company"), QStringLiteral("3")}),
             0);
    const QStringList out = fx.out->lines();
    // The server and its version first.
    const QString version =
        fx.db
            .scalar(server ? QStringLiteral("SELECT current_setting('server_version')")
                           : QStringLiteral("SELECT sqlite_version()"))
            .toString();
    QVERIFY2(out.value(1).startsWith((server ? QStringLiteral("  OK       PostgreSQL ")
                                             : QStringLiteral("  OK       SQLite ")) +
                                     version),
             qPrintable(fx.out->text()));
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
    if (!server)
        QCOMPARE(databaseChecksum(fx.db), before);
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
    if (TestDatabase::onServer())
        QTest::newRow("a login that may only read")
            << "reader" << QStringList{"--check", "--company", "3"}
            << "  Fehler   Adress, Ansprechpartner, AddrFreiFelder, AddrToComp, Banks, Fahrzeuge, "
               "Fahrzeuge_und_Personen, Kilometerstand und Fahr_Freifelder: der Anmeldung "
               "{reader} fehlen INSERT;"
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
    // A login of the server that may read every table and write none.
    const QString reader = QStringLiteral("leser_%1").arg(QCoreApplication::applicationPid());
    const bool readOnly = setup == QLatin1String("reader");
    if (readOnly) {
        fx.db.execAsSuperuser(QStringLiteral("CREATE ROLE %1 LOGIN; GRANT SELECT ON ALL TABLES "
                                             "IN SCHEMA public TO %1")
                                  .arg(reader));
        fx.settings.setConnectString(
            QString(fx.db.connectString())
                .replace(QStringLiteral("UID=orb;"), QStringLiteral("UID=%1;").arg(reader)));
    }
    const auto dropReader = qScopeGuard([&] {
        if (readOnly)
            fx.db.execAsSuperuser(QStringLiteral("DROP OWNED BY %1; DROP ROLE %1").arg(reader));
    });
    QCOMPARE(fx.runArguments(arguments), 3);
    const QStringList out = fx.out->lines();
    if (!outLine.isEmpty()) {
        outLine.replace(QStringLiteral("{reader}"), reader);
        QVERIFY2(std::any_of(out.cbegin(), out.cend(),
                             [&](const QString& line) { return line.startsWith(outLine); }),
                 qPrintable(fx.out->text()));
        // The rights, and the write test they stop.
        QCOMPARE(out.last(), readOnly
                                 ? QStringLiteral("Nicht bereit: 2 Befunde verhindern einen Lauf.")
                                 : QStringLiteral("Nicht bereit: 1 Befund verhindert einen Lauf."));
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
