// morvtoorb-batch --undo as a shell sees it: its command line, the log, UNDO.csv and the
// summary; and --dry-run, which shows the same and leaves the database file byte for byte as
// it was.
#include "BatchFixture.h"
#include "CsvReader.h"
#include "ExportLine.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

using namespace morv;
using namespace morv::test;

namespace {

const QString trialLine = QStringLiteral("Probelauf: nichts wurde gespeichert");

// Customer 4711 with a vehicle, whose odometer reading a person changed; 4712 with two
// vehicles; a firm whose name holds the report's separator.
void imported(BatchFixture& fx)
{
    AddressFields firm{QStringLiteral("4713")};
    firm.salutation = QStringLiteral("Firma");
    firm.firstName = QString();
    firm.surname = QStringLiteral("B\x84"
                                  "ckerei; Korn");
    writeFile(fx.addresses, joinLines({AddressFields{QStringLiteral("4711")}.line(),
                                       AddressFields{QStringLiteral("4712")}.line(), firm.line()}));
    writeFile(fx.vehicles,
              joinLines({VehicleFields{QStringLiteral("4711"), QStringLiteral("HH-A 1")}.line(),
                         VehicleFields{QStringLiteral("4712"), QStringLiteral("HH-B 1")}.line(),
                         VehicleFields{QStringLiteral("4712"), QStringLiteral("HH-B 2")}.line()}));
    QCOMPARE(fx.run(), 0);
    fx.db.exec(QStringLiteral("UPDATE Kilometerstand SET KmstStand=12000, ChangeBy='meier' WHERE "
                              "KmstFahrzeugID IN (SELECT FaPeFahrzeugID FROM "
                              "Fahrzeuge_und_Personen WHERE FAPEADDRID=4711)"));
}

QStringList undoArguments(const BatchFixture& fx, bool dryRun)
{
    QStringList arguments{QStringLiteral("--undo"), QStringLiteral("--company"),
                          QStringLiteral("3"), QStringLiteral("--work-dir"), fx.work};
    if (dryRun)
        arguments << QStringLiteral("--dry-run");
    return arguments;
}

struct Seen {
    int status = -1;
    QStringList out;
    QStringList log;
    // LOG.txt of the work folder, which an undo of its own process begins anew.
    QStringList workLog;
    QStringList err;
    QByteArray report;
};

Seen undoAndLook(BatchFixture& fx, bool dryRun)
{
    Seen seen;
    seen.status = fx.run(undoArguments(fx, dryRun));
    seen.out = fx.out->lines();
    // The undo's own files, in its folder, which stderr names in place of the folder.
    seen.log = logTexts(fx.runFile("LOG.txt"));
    seen.workLog = logTexts(fx.workFile("LOG.txt"));
    static const QRegularExpression varying(QStringLiteral(R"(; \d+ Anweisungen.*$|\d+,\d+ s$)"));
    const QString folder = QDir::toNativeSeparators(fx.runFolder());
    for (const QString& line : fx.err->lines())
        seen.err << QString(line).remove(varying).replace(folder, QStringLiteral("{run}"));
    seen.report = readFile(fx.runFile("UNDO.csv"));
    return seen;
}

} // namespace

class tst_BatchUndo : public QObject {
    Q_OBJECT

private slots:
    void undoPrintsLogReportAndSummary();
    void dryRunShowsTheSameAndStoresNothing_data();
    void dryRunShowsTheSameAndStoresNothing();
    void commandLine_data();
    void commandLine();
};

void tst_BatchUndo::undoPrintsLogReportAndSummary()
{
    BatchFixture fx;
    imported(fx);
    const int kept = fx.db
                         .scalar(QStringLiteral("SELECT FaPeFahrzeugID FROM "
                                                "Fahrzeuge_und_Personen WHERE FAPEADDRID=4711"))
                         .toInt();
    QCOMPARE(fx.run(undoArguments(fx, false)), 0);
    const QStringList out = fx.out->lines();
    QCOMPARE(out.mid(0, 2),
             (QStringList{QStringLiteral("*** Import für Mandant 3 wird zurückgenommen ***"),
                          QStringLiteral("*** Fahrzeuge werden zurückgenommen ***")}));
    QVERIFY(out.contains(QStringLiteral("*** Adressen werden zurückgenommen ***")));
    QVERIFY(out.contains(QStringLiteral("Adresse 4711 bleibt: Fahrzeug %1 bleibt").arg(kept)));
    QVERIFY(out.contains(
        QStringLiteral("Fahrzeug %1 bleibt: seit dem Import geändert (Kilometerstand)").arg(kept)));
    QVERIFY(out.contains(QStringLiteral("Adresse 4712 entfernt")));
    QCOMPARE(out.filter(QStringLiteral(" entfernt")).size(), 4);
    QCOMPARE(readFile(fx.workFile("LOG.txt")).count("\r\n"), out.size());
    const QStringList err = fx.err->lines();
    static const QRegularExpression varying(QStringLiteral(R"(; \d+ Anweisungen, \d+,\d+ s$)"));
    QStringList first;
    for (const QString& line : err.mid(0, 7))
        first << QString(line).remove(varying);
    const QString folder = fx.runFolder();
    QVERIFY2(QFileInfo(folder).fileName().endsWith(QStringLiteral(" Rücknahme")),
             qPrintable(folder));
    QCOMPARE(first,
             (QStringList{QStringLiteral("Info: Import zurückgenommen: 2 Adressen und 2 Fahrzeuge "
                                         "entfernt, 1 Adressen und 1 Fahrzeuge behalten."),
                          QStringLiteral("Entfernte Adressen: 2"),
                          QStringLiteral("Entfernte Fahrzeuge: 2"),
                          QStringLiteral("Berichte: ") + QDir::toNativeSeparators(folder),
                          QStringLiteral("Zusammenfassung:"),
                          QStringLiteral("  Fahrzeuge: 3 betrachtet, 2 entfernt, 1 behalten"),
                          QStringLiteral("  Adressen: 3 betrachtet, 2 entfernt, 1 behalten")}));
    QVERIFY(err.contains(QStringLiteral("  Rücknahmebericht: ") +
                         QDir::toNativeSeparators(fx.runFile("UNDO.csv"))));
    QCOMPARE(logTexts(fx.runFile("LOG.txt")), logTexts(fx.workFile("LOG.txt")));

    // UNDO.csv in the form of MIGRATION.csv: Windows-1252, ";", CR LF, a header line; the copy
    // in the work folder after a line that says whose it is.
    const QByteArray bytes = readFile(fx.runFile("UNDO.csv"));
    const QByteArray copy = readFile(fx.workFile("UNDO.csv"));
    QVERIFY(copy.startsWith("Kopie aus dem letzten Lauf, "));
    QCOMPARE(copy.mid(copy.indexOf("\r\n") + 2), bytes);
    bool ok = false;
    const QList<QStringList> rows = readCsv(decodeWindows1252(bytes), &ok);
    QVERIFY(ok);
    QCOMPARE(rows.size(), 7);
    QCOMPARE(rows.first(), (QStringList{"Art", "Exportschlüssel", "Ergebnis", "Orb-Schlüssel",
                                        "Name oder Kennzeichen", "Grund"}));
    // The vehicles first, then the addresses, each in key order.
    QCOMPARE(rows.at(1), (QStringList{"Fahrzeug", "4711", "behalten", QString::number(kept),
                                      "HH-A 1", "seit dem Import geändert (Kilometerstand)"}));
    QCOMPARE(rows.at(2).mid(0, 5),
             (QStringList{"Fahrzeug", "4712", "entfernt", rows.at(2).at(3), "HH-B 1"}));
    QCOMPARE(rows.at(4), (QStringList{"Adresse", "4711", "behalten", "4711", "Hans Muster",
                                      QStringLiteral("Fahrzeug %1 bleibt").arg(kept)}));
    QCOMPARE(rows.at(5), (QStringList{"Adresse", "4712", "entfernt", "4712", "Hans Muster", ""}));
    QCOMPARE(rows.at(6).mid(0, 5), (QStringList{"Adresse", "4713", "entfernt", "4713",
                                                QStringLiteral("Bäckerei; Korn")}));
    QVERIFY(bytes.contains("\"B\xe4"
                           "ckerei; Korn\""));
}

void tst_BatchUndo::dryRunShowsTheSameAndStoresNothing_data()
{
    QTest::addColumn<QString>("journal");
    QTest::newRow("write-ahead log") << "wal";
    QTest::newRow("rollback journal") << "delete";
}

void tst_BatchUndo::dryRunShowsTheSameAndStoresNothing()
{
    if (TestDatabase::onServer())
        QSKIP("the file is the embedded database's");
    QFETCH(QString, journal);
    BatchFixture fx;
    imported(fx);
    fx.db.exec(QStringLiteral("PRAGMA journal_mode=%1").arg(journal));
    const QByteArray before = databaseChecksum(fx.db);

    const Seen trial = undoAndLook(fx, true);
    QCOMPARE(trial.status, 0);
    QCOMPARE(databaseChecksum(fx.db), before);
    QCOMPARE(fx.db.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), journal);

    QCOMPARE(trial.log, trial.workLog);
    QVERIFY(fx.runFolder().endsWith(QStringLiteral(" Rücknahme-Probelauf")));

    Seen real = undoAndLook(fx, false);
    QCOMPARE(real.status, 0);
    QVERIFY(databaseChecksum(fx.db) != before);
    real.out.prepend(trialLine);
    real.log.prepend(trialLine);
    real.err.append(QStringLiteral("  ") + trialLine);
    real.err.first() += u' ' + trialLine;
    QCOMPARE(trial.out, real.out);
    QCOMPARE(trial.log, real.log);
    QCOMPARE(trial.err, real.err);
    QCOMPARE(trial.report, real.report);
    QCOMPARE(fx.db.count(QStringLiteral("Adress")), 1);
}

void tst_BatchUndo::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::newRow("with the export files")
        << QStringList{"--undo", "--company", "3", "--addresses", "DebiAddr"}
        << "Die Optionen --undo und --addresses passen nicht zusammen.";
    QTest::newRow("without a company")
        << QStringList{"--undo", "--dry-run"} << "Fehlende Option: --company";
    QTest::newRow("company not a number")
        << QStringList{"--undo", "--company", "drei"}
        << "--company erwartet die Nummer des Mandanten (CompCompId, eine ganze Zahl), nicht "
           "\"drei\".";
    QTest::newRow("with a command of its own")
        << QStringList{"--show-connection", "--undo"}
        << "Die Optionen --show-connection und --undo passen nicht zusammen.";
}

void tst_BatchUndo::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    BatchFixture fx;
    imported(fx);
    const int addresses = fx.db.count(QStringLiteral("Adress"));
    QCOMPARE(fx.runArguments(arguments), 3);
    const QStringList err = fx.err->lines();
    QCOMPARE(err.first(), error);
    // A company that is no number is said in one line; every other slip shows the usage too.
    const QString usage = QStringLiteral(
        "        morvtoorb-batch --undo --company ID [--work-dir ORDNER] [--dry-run]");
    QCOMPARE(err.contains(usage), QTest::currentDataTag() != QLatin1String("company not a number"));
    QCOMPARE(fx.db.count(QStringLiteral("Adress")), addresses);
}

QTEST_GUILESS_MAIN(tst_BatchUndo)
#include "tst_BatchUndo.moc"
