// morvtoorb-batch as a shell sees it: exit status, stdout, stderr, the reject file, the
// summary and the stored connect string.
#include "BatchFixture.h"
#include "ConnectString.h"
#include "CsvReader.h"
#include "EveryOutcome.h"
#include "ExportLine.h"
#include "HeldFile.h"
#include "InputCheck.h"
#include "RegistryReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#endif

using namespace morv;
using namespace morv::test;

class tst_BatchConverter : public QObject {
    Q_OBJECT

private slots:
    void completedRunPrintsLogAndCounters();
    void commandLine_data();
    void commandLine();
    void companyThatIsNoNumber();
    void unknownCompanyStopsBeforeAnything_data();
    void unknownCompanyStopsBeforeAnything();
    void listCompanies();
    void notAnOrbDatabase_data();
    void notAnOrbDatabase();
    void helpNamesEveryFileWritten();
    void rejectFileKeepsSkippedLines();
    void refusedRunKeepsTheRejectFile();
    void overLongLine_data();
    void overLongLine();
    void summaryCountsOutcomes();
    void repeatedKeysAreReported();
    void migrationReportHasEveryOutcome();
    void storedConnectStringReadsBack_data();
    void storedConnectStringReadsBack();
    void storeMakesTheDatabasePathAbsolute_data();
    void storeMakesTheDatabasePathAbsolute();
    void storeRefuses_data();
    void storeRefuses();
    void storePromptsWithoutEcho();
    void showConnectionHidesPassword();
    void showConnectionReachesTheDatabase_data();
    void showConnectionReachesTheDatabase();
    void reportHeldByAnotherProgram();
    void createdDatabaseTakesARun();
    void createDatabaseRefuses_data();
    void createDatabaseRefuses();
};

void tst_BatchConverter::completedRunPrintsLogAndCounters()
{
    BatchFixture fx;
    writeFile(fx.addresses, joinLines({AddressFields{QStringLiteral("4711")}.line()}));
    writeFile(fx.vehicles, joinLines({VehicleFields{QStringLiteral("4711")}.line()}));
    QCOMPARE(fx.run(), 0);
    QCOMPARE(
        fx.out->lines(),
        QStringList({QStringLiteral("*** Adressen werden konvertiert ***"),
                     QStringLiteral("Konvertiert wird Adresse mit ID 4711"),
                     QStringLiteral("*** Fahrzeuge werden konvertiert ***"),
                     QStringLiteral("Importiere Fahrzeug /4711/HH-AB 123/WVWZZZ1JZ3W000001/")}));
    const QStringList err = fx.err->lines();
    QCOMPARE(err.at(0), QStringLiteral("Info: Daten erfogreich importiert !"));
    QCOMPARE(err.at(1), QStringLiteral("Importierte Adressen: 1"));
    QCOMPARE(err.at(2), QStringLiteral("Importierte Fahrzeuge: 1"));
    // The same lines in LOG.txt, in the window's form.
    const QByteArray log = readFile(fx.workFile("LOG.txt"));
    QCOMPARE(log.count("\r\n"), 4);
    QVERIFY(log.contains(" > Konvertiert wird Adresse mit ID 4711\r\n"));
}

namespace {
const QString usageLine =
    QStringLiteral("Aufruf: morvtoorb-batch --company ID --addresses DATEI --vehicles DATEI "
                   "[--work-dir ORDNER] [--dry-run] [--set-aside [--max-set-aside N]] "
                   "[--windows-1252]");

QString settingsFile()
{
    return RegistryReader().settingsLocation(QStringLiteral("Tamsel DBConnect"),
                                             QStringLiteral("App9000"));
}

// Where the batch converter says it looked for the setting.
QString settingsPlaceText()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Registry %1, Wert ConnectStringADO").arg(settingsFile().mid(1));
#else
    return settingsFile() + QStringLiteral(", Schlüssel ConnectStringADO in [General]");
#endif
}
} // namespace

void tst_BatchConverter::commandLine_data()
{
    // {…} stand for the fixture's paths, in the lines as a Windows user writes them there,
    // {/} for the separator of such a path; {as written} is the fixture's folder as the connect
    // string holds it. Each of the lines must stand whole on stderr, in this order.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("stderrLines");
    const QStringList convert{"--company",  "3",          "--addresses", "{addresses}",
                              "--vehicles", "{vehicles}", "--work-dir",  "{work}"};
    const auto with = [&convert](const QString& option, const QString& value) {
        QStringList arguments = convert;
        arguments[arguments.indexOf(option) + 1] = value;
        return arguments;
    };

    QTest::newRow("no arguments") << "" << QStringList() << 3
                                  << QStringList{
                                         "Fehlende Optionen: --company, --addresses, --vehicles",
                                         usageLine};
    QTest::newRow("company missing")
        << "" << convert.mid(2) << 3 << QStringList{"Fehlende Option: --company", usageLine};
    QTest::newRow("files missing") << "" << convert.mid(0, 2) << 3
                                   << QStringList{"Fehlende Optionen: --addresses, --vehicles"};
    QTest::newRow("unknown option") << "" << QStringList{"--nonsense"} << 3
                                    << QStringList{"Unbekannte Option: --nonsense", usageLine};
    QTest::newRow("value missing")
        << "" << convert.mid(0, 5) << 3 << QStringList{"Fehlender Wert nach --vehicles"};
    QTest::newRow("store with show")
        << "" << QStringList{"--store-connect-string", "--show-connection"} << 3
        << QStringList{"Die Optionen --store-connect-string und --show-connection passen nicht "
                       "zusammen."};
    QTest::newRow("store with a conversion option")
        << "" << QStringList{"--store-connect-string", "--company", "3"} << 3
        << QStringList{"Die Optionen --store-connect-string und --company passen nicht "
                       "zusammen."};
    QTest::newRow("undo reads no export file")
        << "" << QStringList{"--undo", "--company", "3", "--windows-1252"} << 3
        << QStringList{"Die Optionen --undo und --windows-1252 passen nicht zusammen."};
    QTest::newRow("work folder missing")
        << "" << with("--work-dir", "{folder}/fehlt") << 3
        << QStringList{"Den Arbeitsordner {folder}{/}fehlt gibt es nicht."};
    QTest::newRow("work folder is a file") << "" << with("--work-dir", "{addresses}") << 3
                                           << QStringList{"Der Arbeitsordner {addresses} ist "
                                                          "kein Ordner."};

    QTest::newRow("no setting")
        << "no setting" << convert << 3
        << QStringList{"Achtung: Der Connectstring für Orb konnte nicht aus der Registry "
                       "ausgelesen werden, Konvertierung nicht möglich...",
                       "Gesucht in: {settings place}",
                       "Speichern mit: morvtoorb-batch --store-connect-string"};
    QTest::newRow("setting without quotes")
        << "unquoted setting" << convert << 3
        << QStringList{"Achtung: Fehler beim initialisieren, Konvertierung nicht möglich !",
                       "In {settings} steht der Connectstring ohne Anführungszeichen: ein \";\" "
                       "beginnt dort einen Kommentar, gelesen wird nur \"{first entry}\".",
                       "So muss die Zeile lauten: ConnectStringADO=\"{connect}\""};
    QTest::newRow("no database")
        << "no database" << convert << 3
        << QStringList{"Achtung: Fehler beim initialisieren, Konvertierung nicht möglich !"};
    QTest::newRow("a file that is no database")
        << "junk database" << convert << 3
        << QStringList{"Beschreibung: Keine Verbindung zu Server \"(local)\", Datenbank "
                       "\"{as written}/junk.db\": file is not a database",
                       "Achtung: Fehler beim initialisieren, Konvertierung nicht möglich !"};

    QTest::newRow("file missing") << "" << with("--addresses", "{folder}/fehlt") << 1
                                  << QStringList{
                                         "Info: Fehlende oder falsche Angaben, bitte prüfen !",
                                         "Grund: DebiAddr {folder}{/}fehlt: Datei nicht gefunden"};
    QTest::newRow("file is a folder")
        << "" << with("--vehicles", "{work}") << 1
        << QStringList{"Grund: DebiFzg {work}: ist ein Ordner, keine Datei"};
    QTest::newRow("two items at once")
        << "" << with("--company", "") + QStringList{"--addresses", "{folder}/fehlt"} << 1
        << QStringList{"Grund: Mandant: keiner angegeben; DebiAddr {folder}{/}fehlt: Datei nicht "
                       "gefunden"};
    QTest::newRow("DebiAddr empty")
        << "empty addresses" << convert << 1
        << QStringList{"Prozedur: CheckEingabe", "Grund: DebiAddr {addresses}: Datei ist leer"};
    // A workshop's customers without vehicles.
    QTest::newRow("DebiFzg empty")
        << "empty vehicles" << convert << 0
        << QStringList{"Info: Daten erfogreich importiert !", "Importierte Adressen: 1",
                       "Importierte Fahrzeuge: 0",
                       "  Fahrzeuge: keine, DebiFzg ist leer; "
                       "0 Anweisungen, {seconds}"};
    QTest::newRow("field count of line 1")
        << "short first line" << convert << 1
        << QStringList{"Nicht möglich: Falsches Dateiformat von DebiAddr !",
                       "Grund: DebiAddr {addresses}: Zeile 1 hat 14 Felder statt 15"};
    QTest::newRow("saved as UTF-8")
        << "utf-8" << convert << 1
        << QStringList{"Nicht möglich: Falsches Dateiformat von DebiAddr !",
                       "Grund: DebiAddr {addresses}: Die Datei ist als UTF-8 gespeichert (zuerst "
                       "in Zeile 2: \"ö\"), das alte System schreibt den DOS-/Windows-"
                       "Zeichensatz; so würden Umlaute verfälscht gespeichert. Bitte die "
                       "Exportdatei unverändert aus dem alten System nehmen oder in den "
                       "Windows-Zeichensatz (Windows-1252, \"ANSI\") umwandeln, " +
                           windowsCharsetAdvice(QStringLiteral("UTF-8")),
                       "Hinweis: Ist die Datei doch im Windows-Zeichensatz geschrieben, liest "
                       "--windows-1252 sie so."};
    QTest::newRow("saved as UTF-8, taken as Windows-1252")
        << "utf-8" << convert + QStringList{"--windows-1252"} << 0
        << QStringList{"Warnung: DebiAddr {addresses}: Die Datei sieht wie UTF-8 aus (zuerst in "
                       "Zeile 2: \"ö\"), wird aber wie verlangt als Windows-1252 gelesen; dort "
                       "ist es \"Ã¶\".",
                       "Info: Daten erfogreich importiert !", "Importierte Adressen: 2"};
    QTest::newRow("Windows-1252 that reads as UTF-8")
        << "valid as utf-8 by chance" << convert << 0
        << QStringList{"Info: Daten erfogreich importiert !", "Importierte Adressen: 2"};
    QTest::newRow("DOS end-of-file mark")
        << "dos end of file" << convert << 0
        << QStringList{"Info: Daten erfogreich importiert !", "Importierte Adressen: 1",
                       "Importierte Fahrzeuge: 1"};
    QTest::newRow("LF line ends")
        << "lf" << convert << 1
        << QStringList{"Nicht möglich: Falsches Dateiformat von DebiAddr !",
                       "Grund: DebiAddr {addresses}: Zeilenenden nur LF (wie unter Linux oder "
                       "macOS gespeichert); das alte System beendet jede Zeile mit CR oder CR LF, "
                       "so wird die ganze Datei als Zeile 1 gelesen. Bitte die Exportdatei "
                       "unverändert aus dem alten System nehmen oder die Zeilenenden in CR LF "
                       "umwandeln, {LF advice}"};
    QTest::newRow("company without active staff")
        << "no staff" << convert << 1
        << QStringList{"Importierte Adressen: 0",
                       "Es konnte kein Default Mitarbeiter ermittelt werden, konvertierung nicht "
                       "möglich...",
                       "Mandant 3 hat keinen aktiven Mitarbeiter."};
    QTest::newRow("company unknown")
        << "" << with("--company", "99") << 3
        << QStringList{"Mandant 99 gibt es in der Orb-Datenbank nicht; es gibt: 3 Werkstatt Nord."};

    QTest::newRow("short line")
        << "short line" << convert << 2
        << QStringList{"Beschreibung: Zeile 2: nur 3 von 15 Feldern. Die Zeilen davor sind "
                       "gespeichert; ein Lauf nach der Korrektur setzt hier fort. (Datei "
                       "{addresses}, Zeile 2)",
                       "Prozedur: cmdConvert_Click"};
    QTest::newRow("rejected line")
        << "rejected line" << convert << 0
        << QStringList{"Info: Daten erfogreich importiert !",
                       "  Abgelehnte Zeilen stehen in {run}{/}REJECTS.txt"};
}

void tst_BatchConverter::commandLine()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QStringList, stderrLines);
    BatchFixture fx;
    QList<QByteArray> addressLines{AddressFields{QStringLiteral("1")}.line()};
    if (setup == QLatin1String("short line"))
        addressLines.append("\"2\",\"x\",\"y\"");
    else if (setup == QLatin1String("rejected line"))
        addressLines.append(AddressFields{QStringLiteral("K2")}.line());
    else if (setup == QLatin1String("short first line"))
        addressLines[0] = addressLines[0].left(addressLines[0].lastIndexOf(",\""));
    else if (setup == QLatin1String("utf-8"))
        addressLines.append(
            AddressFields{QStringLiteral("2"), QStringLiteral("G\xC3\xB6TTINGEN")}.line());
    else if (setup == QLatin1String("valid as utf-8 by chance"))
        addressLines.append(
            AddressFields{QStringLiteral("2"), QStringLiteral("VO\xDF\x92 AUTOHAUS")}.line());
    writeFile(fx.addresses, setup == QLatin1String("lf")
                                ? addressLines.first() + "\n" + addressLines.first() + "\n"
                                : joinLines(addressLines));
    if (setup == QLatin1String("empty vehicles"))
        writeFile(fx.vehicles, QByteArray());
    if (setup == QLatin1String("empty addresses"))
        writeFile(fx.addresses, QByteArray());
    if (setup == QLatin1String("dos end of file")) {
        writeFile(fx.addresses, joinLines(addressLines) + "\x1A");
        writeFile(fx.vehicles, VehicleFields{QStringLiteral("1")}.line() + "\x1A");
    }
    if (setup == QLatin1String("no staff")) {
        fx.db.exec(QStringLiteral("UPDATE Staff SET StafActive=0"));
    } else if (setup == QLatin1String("no setting")) {
        fx.settings.removeConnectString();
    } else if (setup == QLatin1String("unquoted setting")) {
#ifdef Q_OS_WIN
        QSKIP("The registry has no settings file that could lose its quotes");
#endif
        // Written by hand, without the quotes the settings file needs.
        writeFile(settingsFile(),
                  "[General]\nConnectStringADO=" + fx.db.connectString().toUtf8() + "\n");
    } else if (setup == QLatin1String("no database")) {
        fx.settings.setConnectString(
            QStringLiteral("Provider=SQLite;Server=(local);Database=%1/missing.db;")
                .arg(fx.db.folder()));
    } else if (setup == QLatin1String("junk database")) {
        writeFile(fx.db.folder() + QStringLiteral("/junk.db"), QByteArray(4096, 'x'));
        fx.settings.setConnectString(
            QStringLiteral("Provider=SQLite;Server=(local);Database=%1/junk.db;")
                .arg(fx.db.folder()));
    }
    const auto filled = [&fx](QString text, const auto& shown) {
        return text.replace(QLatin1String("{LF advice}"), lineEndAdvice(fx.addresses))
            .replace(QLatin1String("{addresses}"), shown(fx.addresses))
            .replace(QLatin1String("{vehicles}"), shown(fx.vehicles))
            .replace(QLatin1String("{work}"), shown(fx.work))
            .replace(QLatin1String("{run}"), shown(fx.runFolder()))
            .replace(QLatin1String("{folder}"), shown(fx.db.folder()))
            .replace(QLatin1String("{/}"), shown(QStringLiteral("/")))
            .replace(QLatin1String("{as written}"), fx.db.folder())
            .replace(QLatin1String("{settings place}"), settingsPlaceText())
            .replace(QLatin1String("{settings}"), settingsFile())
            .replace(QLatin1String("{connect}"), fx.db.connectString())
            .replace(QLatin1String("{first entry}"), fx.db.connectString().section(u';', 0, 0));
    };
    const auto asGiven = [](const QString& path) { return path; };
    const auto asShown = [](const QString& path) { return QDir::toNativeSeparators(path); };
    for (QString& argument : arguments)
        argument = filled(argument, asGiven);
    const QString settingBefore = storedConnectString();

    QCOMPARE(fx.runArguments(arguments, "Server=a;Database=b;\n"), status);
    // Times vary from run to run: {seconds} stands for any.
    static const QRegularExpression seconds(QStringLiteral(R"(\d+,\d+ s$)"));
    QStringList lines = fx.err->text().split(u'\n');
    for (QString& line : lines)
        line.replace(seconds, QStringLiteral("{seconds}"));
    qsizetype at = 0;
    for (const QString& expected : stderrLines) {
        const QString line = filled(expected, asShown);
        at = lines.indexOf(line, at);
        QVERIFY2(at >= 0, qPrintable(line + QStringLiteral("\n-- not in:\n") + fx.err->text()));
    }
    // The mark is no part of the last field.
    if (setup == QLatin1String("dos end of file")) {
        QCOMPARE(fx.db.scalar(QStringLiteral("SELECT FahrEZ FROM Fahrzeuge")).toDate(),
                 QDate(1998, 3, 15));
    }
    // Nothing refused stores anything, and nothing creates a database.
    if (status == 1 || status == 3)
        QCOMPARE(fx.db.count(QStringLiteral("Adress")), 0);
    QCOMPARE(storedConnectString(), settingBefore);
    QVERIFY(!QFile::exists(fx.db.folder() + QStringLiteral("/missing.db")));
}

// A slip of the command line: one line, no error report, nothing started.
void tst_BatchConverter::companyThatIsNoNumber()
{
    BatchFixture fx;
    QCOMPARE(fx.run({QStringLiteral("--company"), QStringLiteral("abc"),
                     QStringLiteral("--addresses"), fx.addresses, QStringLiteral("--vehicles"),
                     fx.vehicles, QStringLiteral("--work-dir"), fx.work}),
             3);
    QCOMPARE(fx.err->lines(),
             QStringList{QStringLiteral("--company erwartet die Nummer des Mandanten (CompCompId, "
                                        "eine ganze Zahl), nicht \"abc\".")});
    QCOMPARE(fx.out->bytes(), QByteArray());
    QVERIFY(!QFile::exists(fx.workFile("ERRORLOG.txt")));
    QVERIFY(!QFile::exists(fx.workFile("LOG.txt")));
}

// A company the database does not hold, said once with those it does hold, before the log or
// any file of the work folder is begun: for a conversion, a trial and an undo alike.
void tst_BatchConverter::unknownCompanyStopsBeforeAnything_data()
{
    QTest::addColumn<QStringList>("arguments");
    const QStringList convert{"--company",  "7",          "--addresses", "{addresses}",
                              "--vehicles", "{vehicles}", "--work-dir",  "{work}"};
    QTest::newRow("conversion") << convert;
    QTest::newRow("trial run") << convert + QStringList{"--dry-run"};
    QTest::newRow("undo") << QStringList{"--undo", "--company", "7", "--work-dir", "{work}"};
}

void tst_BatchConverter::unknownCompanyStopsBeforeAnything()
{
    QFETCH(QStringList, arguments);
    BatchFixture fx;
    fx.db.addCompany(12, QStringLiteral("Filiale Süd"));
    writeFile(fx.addresses, joinLines({AddressFields{QStringLiteral("1")}.line()}));
    for (QString& argument : arguments)
        argument.replace(QLatin1String("{addresses}"), fx.addresses)
            .replace(QLatin1String("{vehicles}"), fx.vehicles)
            .replace(QLatin1String("{work}"), fx.work);
    QCOMPARE(fx.runArguments(arguments), 3);
    QCOMPARE(fx.err->lines(), QStringList{QStringLiteral("Mandant 7 gibt es in der "
                                                         "Orb-Datenbank nicht; es gibt: 3 "
                                                         "Werkstatt Nord, 12 Filiale Süd.")});
    QCOMPARE(fx.out->text(), QString());
    QCOMPARE(QDir(fx.work).entryList(QDir::Files), QStringList());
    QCOMPARE(fx.db.count(QStringLiteral("Adress")), 0);
}

// Number, name and whether a run for it finds a staff member, in the order of the numbers.
void tst_BatchConverter::listCompanies()
{
    BatchFixture fx;
    fx.db.addCompany(12, QStringLiteral("Filiale Süd"));
    fx.db.addCompany(1, QStringLiteral("Zentrale"));
    fx.db.addStaff(78, 12, false);
    QCOMPARE(fx.run({QStringLiteral("--list-companies")}), 0);
    QCOMPARE(fx.out->lines(),
             (QStringList{QStringLiteral("ID  Bezeichnung     aktiver Mitarbeiter"),
                          QStringLiteral(" 1  Zentrale        nein: kein Lauf möglich"),
                          QStringLiteral(" 3  Werkstatt Nord  ja"),
                          QStringLiteral("12  Filiale Süd     nein: kein Lauf möglich")}));
    QCOMPARE(fx.err->text(), QString());
}

void tst_BatchConverter::notAnOrbDatabase_data()
{
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QString>("description");
    QTest::newRow("one table missing")
        << QStringList{"Staff"} << "ist keine Orb-Datenbank: es fehlt die Tabelle Staff";
    QTest::newRow("no Orb table at all")
        << QStringList{"Company",         "Staff",          "Adress",
                       "Ansprechpartner", "AddrFreiFelder", "AddrToComp",
                       "Banks",           "Fahrzeuge",      "Fahrzeuge_und_Personen",
                       "Kilometerstand",  "Fahr_Freifelder"}
        << "ist keine Orb-Datenbank: es fehlen die Tabellen Company, Staff, Adress, "
           "Ansprechpartner, AddrFreiFelder, AddrToComp, Banks, Fahrzeuge, "
           "Fahrzeuge_und_Personen, Kilometerstand, Fahr_Freifelder";
}

// A database that is none of Orb's: refused at start-up, before the run writes or switches
// anything, with the tables it lacks; an embedded file stays byte for byte as it was.
void tst_BatchConverter::notAnOrbDatabase()
{
    QFETCH(QStringList, dropped);
    QFETCH(QString, description);
    BatchFixture fx;
    writeFile(fx.addresses, joinLines({AddressFields{QStringLiteral("1")}.line()}));
    for (const QString& table : dropped)
        fx.db.exec(QStringLiteral("DROP TABLE ") + table);
    const QString file = fx.db.path();
    // In rollback-journal mode, which a run would switch to WAL.
    if (!TestDatabase::onServer())
        fx.db.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    const QByteArray before = TestDatabase::onServer() ? QByteArray() : readFile(file);

    QCOMPARE(fx.run(), 3);
    const QString err = fx.err->text();
    QVERIFY2(err.contains(description), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral(
                 "Achtung: Fehler beim initialisieren, Konvertierung nicht möglich !")),
             qPrintable(err));
    QVERIFY2(!err.contains(QStringLiteral("MIGRATION.csv")), qPrintable(err));
    QCOMPARE(fx.out->bytes(), QByteArray());
    if (!TestDatabase::onServer()) {
        QCOMPARE(readFile(file), before);
        for (const char* beside : {"-wal", "-shm", "-journal"})
            QVERIFY2(!QFile::exists(file + QLatin1String(beside)), beside);
    }
    if (!dropped.contains(QLatin1String("Adress")))
        QCOMPARE(fx.db.count(QStringLiteral("Adress")), 0);
}

void tst_BatchConverter::helpNamesEveryFileWritten()
{
    BatchFixture fx;
    QCOMPARE(fx.run({QStringLiteral("--help")}), 0);
    const QStringList lines = fx.out->lines();
    for (const char* file : {"LOG.txt", "addrtemp", "REJECTS.txt", "ERRORLOG.txt"}) {
        QVERIFY2(std::any_of(lines.cbegin(), lines.cend(),
                             [file](const QString& line) {
                                 return line.startsWith(QStringLiteral("  ") + QLatin1String(file) +
                                                        u' ');
                             }),
                 file);
    }
    QVERIFY(lines.contains(QStringLiteral("  ") + settingsPlaceText()));
}

void tst_BatchConverter::rejectFileKeepsSkippedLines()
{
    BatchFixture fx;
    // A DOS byte in the skipped lines shows that their bytes are kept as read.
    const QByteArray badAddress = AddressFields{QStringLiteral("K\x81")}.line();
    const QByteArray badVehicle = "\"1\",\"HH-\x81 1\",\"VW\"";
    writeFile(fx.addresses, joinLines({AddressFields{QStringLiteral("1")}.line(), badAddress}));
    writeFile(fx.vehicles, joinLines({VehicleFields{QStringLiteral("1")}.line(), badVehicle}));
    QCOMPARE(fx.run(), 0);
    const QByteArray rejected = QDir::toNativeSeparators(fx.addresses).toLocal8Bit() +
                                "\t2\tSchl\xFCssel ist keine Zahl\t" + badAddress + "\r\n" +
                                QDir::toNativeSeparators(fx.vehicles).toLocal8Bit() +
                                "\t2\tZeile hat nicht genau 6 Felder\t" + badVehicle + "\r\n";
    const QString firstRun = fx.runFile("REJECTS.txt");
    QCOMPARE(readFile(firstRun), rejected);
    // The latest run's copy in the work folder, after the line that says whose it is.
    const auto copyNote = [&fx] {
        return encodeWindows1252(
            QStringLiteral("Kopie aus dem letzten Lauf, %1. Der nächste Lauf ersetzt diese "
                           "Datei, die Berichte jedes Laufs bleiben in Berichte.\r\n")
                .arg(QDir::toNativeSeparators(QDir(fx.work).relativeFilePath(fx.runFolder()))));
    };
    QCOMPARE(readFile(fx.workFile("REJECTS.txt")), copyNote() + rejected);
    // A new run starts files of its own, and the first run's stay as they were.
    writeFile(fx.addresses, joinLines({AddressFields{QStringLiteral("1")}.line()}));
    writeFile(fx.vehicles, joinLines({VehicleFields{QStringLiteral("1")}.line()}));
    QCOMPARE(fx.run(), 0);
    QVERIFY(fx.runFile("REJECTS.txt") != firstRun);
    QCOMPARE(readFile(fx.runFile("REJECTS.txt")), QByteArray());
    QCOMPARE(readFile(firstRun), rejected);
    QCOMPARE(readFile(fx.workFile("REJECTS.txt")), copyNote());
}

void tst_BatchConverter::refusedRunKeepsTheRejectFile()
{
    BatchFixture fx;
    writeFile(fx.addresses, joinLines({AddressFields{QStringLiteral("1")}.line(),
                                       AddressFields{QStringLiteral("x")}.line()}));
    QCOMPARE(fx.run(), 0);
    const QByteArray rejects = readFile(fx.workFile("REJECTS.txt"));
    QVERIFY(rejects.contains("\t2\tSchl\xFCssel ist keine Zahl\t"));

    // No active staff member: nothing was converted, so the last rejects stay.
    fx.db.exec(QStringLiteral("UPDATE Staff SET StafActive=0"));
    QCOMPARE(fx.run(), 1);
    QCOMPARE(readFile(fx.workFile("REJECTS.txt")), rejects);
}

void tst_BatchConverter::overLongLine_data()
{
    QTest::addColumn<bool>("inAddresses");
    QTest::addColumn<int>("status");

    QTest::newRow("vehicle line, skipped") << false << 0;
    QTest::newRow("address line, ends the run") << true << 2;
}

// A line beyond the reader's 16 MB between two good ones.
void tst_BatchConverter::overLongLine()
{
    QFETCH(bool, inAddresses);
    QFETCH(int, status);
    BatchFixture fx;
    QByteArray longLine = VehicleFields{QStringLiteral("1")}.line();
    longLine.append(QByteArray(16 * 1024 * 1024, 'x'));
    QList<QByteArray> addresses = {AddressFields{QStringLiteral("1")}.line(),
                                   AddressFields{QStringLiteral("2")}.line()};
    QList<QByteArray> vehicles = {VehicleFields{QStringLiteral("1")}.line(),
                                  VehicleFields{QStringLiteral("2")}.line()};
    (inAddresses ? addresses : vehicles).insert(1, longLine);
    writeFile(fx.addresses, joinLines(addresses));
    writeFile(fx.vehicles, joinLines(vehicles));

    QCOMPARE(fx.run(), status);
    const QString file = QDir::toNativeSeparators(inAddresses ? fx.addresses : fx.vehicles);
    if (inAddresses) {
        QVERIFY2(
            fx.err->text().contains(QStringLiteral("Zeile 2 in %1 ist länger als 16 MB").arg(file)),
            qPrintable(fx.err->text()));
        QCOMPARE(fx.db.count(QStringLiteral("Adress")), 1);
        return;
    }
    // Every vehicle after it is imported; the reject file has its reason and its start.
    QCOMPARE(fx.db.count(QStringLiteral("Fahrzeuge")), 2);
    QCOMPARE(readFile(fx.runFile("REJECTS.txt")), file.toLocal8Bit() +
                                                      "\t2\tZeile ist l\xE4nger als 16 MB\t" +
                                                      longLine.left(1024) + "\r\n");
    QCOMPARE(fx.db.count(QStringLiteral("Adress")), 2);
}

void tst_BatchConverter::summaryCountsOutcomes()
{
    BatchFixture fx;
    fx.db.exec(
        QStringLiteral("INSERT INTO Adress (AdreAddrId, CreateBy, RecordID) VALUES (2, 'ORB', 1)"));
    // Converted by an earlier run: address 5 and a vehicle of owner 1.
    fx.db.exec(
        QStringLiteral("INSERT INTO Adress (AdreAddrId, CreateBy, RecordID) VALUES (5, '/5/', 2)"));
    const VehicleFields earlier{.owner = QStringLiteral("1"), .plate = QStringLiteral("HH-V 1")};
    fx.db.exec(QStringLiteral("INSERT INTO Fahrzeuge (FahrFahrzeugID, CreateBy, RecordID) VALUES "
                              "(50, '/1/HH-V 1/WVWZZZ1JZ3W000001/', 1)"));
    writeFile(fx.addresses, joinLines({AddressFields{QStringLiteral("1")}.line(),
                                       AddressFields{QStringLiteral("2")}.line(),
                                       AddressFields{QStringLiteral("1")}.line(),
                                       AddressFields{QStringLiteral("x")}.line(),
                                       AddressFields{QStringLiteral("5")}.line()}));
    writeFile(fx.vehicles,
              joinLines({VehicleFields{QStringLiteral("1")}.line(),
                         VehicleFields{QStringLiteral("1")}.line(),
                         VehicleFields{QStringLiteral("9")}.line(), "\"1\"", earlier.line()}));
    QCOMPARE(fx.run(), 0);
    const QString err = fx.err->text();
    QVERIFY2(err.contains(QStringLiteral(
                 "Adressen, Durchgang 1: 5 Zeilen, 1 importiert, 1 bereits konvertiert, "
                 "1 doppelt in der Datei, 1 zurückgestellt, 1 abgelehnt;")),
             qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral(
                 "Adressen, Durchgang 2: 1 Zeilen, 1 importiert, davon 1 mit neuer ID, "
                 "0 bereits konvertiert, 0 doppelt in der Datei, 0 abgelehnt;")),
             qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral(
                 "Fahrzeuge: 5 Zeilen, 1 importiert, 1 ohne Besitzer, 1 bereits importiert, "
                 "1 doppelt in der Datei, 1 abgelehnt;")),
             qPrintable(err));
    QVERIFY(err.contains(QStringLiteral("Laufzeit: ")));
    QVERIFY2(err.contains(QStringLiteral("  Abgelehnte Zeilen und Zeilen mit doppeltem Schlüssel "
                                         "stehen in ") +
                          QDir::toNativeSeparators(fx.runFile("REJECTS.txt"))),
             qPrintable(err));
}

// A key twice in DebiAddr, a vehicle twice in DebiFzg: the database gets what it always got,
// the reject file names each later line with the line it repeats.
void tst_BatchConverter::repeatedKeysAreReported()
{
    BatchFixture fx;
    // 417 belongs to a hand-made Orb address: its lines meet again in the second pass.
    fx.db.exec(QStringLiteral(
        "INSERT INTO Adress (AdreAddrId, CreateBy, RecordID) VALUES (417, 'ORB', 1)"));
    AddressFields deferred{QStringLiteral("417")};
    deferred.surname = QStringLiteral("M\x81ller");
    const QByteArray leadingZeros = AddressFields{QStringLiteral("0001")}.line();
    writeFile(fx.addresses, joinLines({AddressFields{QStringLiteral("1")}.line(), deferred.line(),
                                       leadingZeros, deferred.line()}));
    const QByteArray vehicle = VehicleFields{QStringLiteral("1")}.line();
    writeFile(fx.vehicles, joinLines({vehicle, vehicle}));
    QCOMPARE(fx.run(), 0);

    QCOMPARE(fx.db.count(QStringLiteral("Adress")), 3);
    QCOMPARE(fx.db.count(QStringLiteral("Fahrzeuge")), 1);
    const QByteArray a = QDir::toNativeSeparators(fx.addresses).toLocal8Bit();
    const QByteArray v = QDir::toNativeSeparators(fx.vehicles).toLocal8Bit();
    // A line of the second pass comes as addrtemp holds it, its DOS bytes fixed up.
    QCOMPARE(readFile(fx.runFile("REJECTS.txt")),
             a + "\t3\tdoppelter Schl\xFCssel in DebiAddr, Zeile 1\t" + leadingZeros + "\r\n" + a +
                 "\t4\tdoppelter Schl\xFCssel in DebiAddr, Zeile 2\t" +
                 fixUpCodePage(deferred.line()) + "\r\n" + v +
                 "\t2\tdoppeltes Fahrzeug in DebiFzg, Zeile 1\t" + vehicle + "\r\n");
}

void tst_BatchConverter::migrationReportHasEveryOutcome()
{
    BatchFixture fx;
    writeEveryOutcome(fx);
    QCOMPARE(fx.run(), 0);
    const QString report = fx.runFile("MIGRATION.csv");
    QVERIFY(fx.err->text().contains(QStringLiteral("Migrationsbericht: ") +
                                    QDir::toNativeSeparators(report)));
    bool ok = false;
    const QList<QStringList> rows = readCsv(decodeWindows1252(readFile(report)), &ok);
    QVERIFY(ok);
    const QString a = QDir::toNativeSeparators(fx.addresses);
    const QString v = QDir::toNativeSeparators(fx.vehicles);
    const QString hans = QStringLiteral("Hans Muster");
    const QString plate = QStringLiteral("HH-AB 123");
    // Pass 1 in file order, then the deferred lines under their DebiAddr line, then the
    // vehicles; the new key is one above the highest key written before it. A line converted
    // before, by an earlier run or an earlier line, names the key it was found under.
    const QList<QStringList> expected{
        {"Datei", "Zeile", "Exportschlüssel", "Ergebnis", "Orb-Schlüssel", "Name oder Kennzeichen"},
        {a, "1", "1", "importiert", "1", hans},
        {a, "3", "x", "abgelehnt", "", hans},
        {a, "4", "5", "bereits konvertiert", "5", hans},
        {a, "5", "1", "doppelter Schlüssel in DebiAddr, Zeile 1", "1", hans},
        {a, "7", "00815", "importiert", "815", "Bäckerei; Korn"},
        {a, "2", "417", "neue ID", "816", hans},
        {a, "6", "417", "doppelter Schlüssel in DebiAddr, Zeile 2", "816", hans},
        {v, "1", "417", "importiert", "1", plate},
        {v, "2", "0815", "importiert", "2", "HH-K 815"},
        {v, "3", "417", "doppeltes Fahrzeug in DebiFzg, Zeile 1", "1", plate},
        {v, "4", "9", "ohne Besitzer", "", plate},
        {v, "5", "1", "abgelehnt", "", "HH-Z 1"},
        {v, "6", "ABC", "abgelehnt", "", plate},
    };
    QCOMPARE(rows, expected);
    // The keys stand as the database holds them.
    QCOMPARE(fx.db.scalar(QStringLiteral("SELECT AdreAddrId FROM Adress WHERE CreateBy='/417/'")),
             QVariant(816));
}

void tst_BatchConverter::storedConnectStringReadsBack_data()
{
    QTest::addColumn<QString>("connectString");
    QTest::newRow("embedded") << "Provider=SQLite;Server=(local);Database=/srv/orb.db;";
    QTest::newRow("odbc with password")
        << "Driver={FreeTDS};Server=werkstatt01;Database=Betrieb;UID=orb;PWD=Sommerwiese;";
    QTest::newRow("equals and braces") << "Driver={X};Server=a=b;Database=c;PWD={x;y=z};";
}

void tst_BatchConverter::storedConnectStringReadsBack()
{
    QFETCH(QString, connectString);
    BatchFixture fx;
    QCOMPARE(fx.run({QStringLiteral("--store-connect-string")}, connectString.toUtf8() + "\n"), 0);
    QCOMPARE(RegistryReader().readSetting(QStringLiteral("Tamsel DBConnect"),
                                          QStringLiteral("App9000"),
                                          QStringLiteral("ConnectStringADO"), QString()),
             connectString);
    for (const QString& secret : ConnectString(connectString).secrets()) {
        QVERIFY(!fx.out->text().contains(secret));
        QVERIFY(!fx.err->text().contains(secret));
    }
#ifdef Q_OS_WIN
    // In the registry, under the user's own key, which no other user reads.
    QVERIFY2(fx.err->text().contains(QStringLiteral("Connectstring gespeichert: Registry")),
             qPrintable(fx.err->text()));
#else
    const QString file = RegistryReader().settingsLocation(QStringLiteral("Tamsel DBConnect"),
                                                           QStringLiteral("App9000"));
    QCOMPARE(QFile::permissions(file) & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                         QFileDevice::WriteGroup | QFileDevice::WriteOther),
             QFileDevice::Permissions());
#endif
}

// An embedded database as typed, from the folder the person stands in: stored so that both
// programs find it from anywhere, a file that is not there with a warning.
void tst_BatchConverter::storeMakesTheDatabasePathAbsolute_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("said");
    const QString told = QStringLiteral(
        "Datenbank %1 wird als %2 gespeichert, damit beide Programme sie aus jedem Ordner finden.");
    const QString missing = QStringLiteral(
        "Warnung: Die Datenbankdatei %1 gibt es nicht; die Programme legen keine an und starten "
        "erst, wenn es sie gibt (eine neue Orb-Datenbank: morvtoorb-batch --create-database DATEI "
        "--company NUMMER).");
    QTest::newRow("relative, there")
        << "{name}"
        << "{folder}{/}{name}" << QStringList{told.arg("{name}", "{folder}{/}{name}")};
    QTest::newRow("relative, in a folder above")
        << "../{last}/{name}"
        << "{folder}{/}{name}" << QStringList{told.arg("../{last}/{name}", "{folder}{/}{name}")};
    QTest::newRow("absolute, there") << "{folder}/{name}"
                                     << "{folder}/{name}" << QStringList{};
    QTest::newRow("absolute, missing")
        << "{folder}/fehlt.db"
        << "{folder}/fehlt.db" << QStringList{missing.arg("{folder}{/}fehlt.db")};
    QTest::newRow("in the home folder")
        << "~/orb-test-{last}.db"
        << "{home}{/}orb-test-{last}.db"
        << QStringList{told.arg("~/orb-test-{last}.db", "{home}{/}orb-test-{last}.db"),
                       missing.arg("{home}{/}orb-test-{last}.db")};
}

void tst_BatchConverter::storeMakesTheDatabasePathAbsolute()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QStringList, said);
    BatchFixture fx;
    // Only whether the file is there counts; on the tests' server the Orb database is none.
    const QFileInfo database(QDir(fx.db.folder()).filePath(QStringLiteral("orb-test.db")));
    writeFile(database.filePath(), QByteArray());
    const QString folder = database.absolutePath();
    const auto filled = [&](QString text) {
        return text.replace(QLatin1String("{folder}{/}"), QDir::toNativeSeparators(folder + u'/'))
            .replace(QLatin1String("{home}{/}"), QDir::toNativeSeparators(QDir::homePath() + u'/'))
            .replace(QLatin1String("{folder}"), folder)
            .replace(QLatin1String("{name}"), database.fileName())
            .replace(QLatin1String("{last}"), QFileInfo(folder).fileName());
    };
    const QString previous = QDir::currentPath();
    const auto back = qScopeGuard([&previous] { QDir::setCurrent(previous); });
    QVERIFY(QDir::setCurrent(folder));
    const QString connect = QStringLiteral("Provider=SQLite;Server=(local);Database=%1;");

    QCOMPARE(fx.run({QStringLiteral("--store-connect-string")},
                    connect.arg(filled(typed)).toUtf8() + "\n"),
             0);
    QCOMPARE(storedConnectString(), connect.arg(filled(stored)));
    QStringList expected;
    for (const QString& line : std::as_const(said))
        expected.append(filled(line));
    QCOMPARE(fx.err->lines().mid(0, fx.err->lines().size() - 1), expected);
}

void tst_BatchConverter::storeRefuses_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("stderrLine");
    QTest::newRow("no server") << QByteArray("Provider=SQLite;Database=/srv/orb.db;\n")
                               << "Connectstring nicht gespeichert: \"SERVER=\" fehlt im "
                                  "Connectstring.";
    QTest::newRow("database without its ;")
        << QByteArray("Driver={FreeTDS};Server=ws1;UID=orb;PWD=Sommerwiese;Database=Betrieb\n")
        << "Connectstring nicht gespeichert: Nach \"DATABASE=\" folgt kein \";\" im "
           "Connectstring.";
    QTest::newRow("neither")
        << QByteArray("Driver={FreeTDS};PWD=Sommerwiese;\r\n")
        << "Connectstring nicht gespeichert: \"SERVER=\" fehlt im Connectstring; "
           "\"DATABASE=\" fehlt im Connectstring.";
    QTest::newRow("empty line") << QByteArray("\n")
                                << "Kein Connectstring auf der Standardeingabe.";
    QTest::newRow("nothing") << QByteArray() << "Kein Connectstring auf der Standardeingabe.";
}

void tst_BatchConverter::storeRefuses()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, stderrLine);
    BatchFixture fx;
    const QString before = storedConnectString();
    QCOMPARE(fx.run({QStringLiteral("--store-connect-string")}, input), 3);
    QVERIFY2(fx.err->lines().contains(stderrLine), qPrintable(fx.err->text()));
    QCOMPARE(storedConnectString(), before);
    QVERIFY(!fx.err->text().contains(QStringLiteral("Sommerwiese")));
    QVERIFY(fx.out->text().isEmpty());
}

void tst_BatchConverter::storePromptsWithoutEcho()
{
#ifdef Q_OS_WIN
    QSKIP("Typing on a console needs a pseudo-terminal, which Windows tests do not have");
#else
    int terminal = -1;
    int typist = -1;
    QVERIFY(openpty(&typist, &terminal, nullptr, nullptr, nullptr) == 0);
    std::FILE* in = fdopen(terminal, "r");
    QVERIFY(in);
    BatchFixture fx;
    CapturedStream err;
    const QByteArray typed = "Server=ws1;Database=Betrieb;PWD=Sommerwiese;\n";
    // Typed as soon as the prompt shows, as a person would; not at all should the program
    // end without one.
    bool typedAll = false;
    std::atomic<bool> ended = false;
    const int shownTo = fileno(err.file());
    std::thread person([typist, shownTo, &typed, &typedAll, &ended] {
        struct stat shown {};
        while (!ended && fstat(shownTo, &shown) == 0 && shown.st_size == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!ended)
            typedAll = write(typist, typed.constData(), size_t(typed.size())) == typed.size();
    });
    const int status = runBatchConverter(
        {QStringLiteral("morvtoorb-batch"), QStringLiteral("--store-connect-string")}, fx.work,
        stdout, err.file(), in);
    ended = true;
    person.join();
    QVERIFY(typedAll);
    QCOMPARE(status, 0);
    QVERIFY(err.text().startsWith(QStringLiteral("Connectstring: ")));
    QCOMPARE(storedConnectString(), QStringLiteral("Server=ws1;Database=Betrieb;PWD=Sommerwiese;"));
    // What the terminal showed: the line end, not the line.
    fcntl(typist, F_SETFL, fcntl(typist, F_GETFL) | O_NONBLOCK);
    QByteArray shown(4096, '\0');
    const ssize_t got = read(typist, shown.data(), size_t(shown.size()));
    shown.resize(got > 0 ? got : 0);
    QVERIFY2(!shown.contains("Sommerwiese"), shown.constData());
    struct termios after;
    QVERIFY(tcgetattr(terminal, &after) == 0);
    QVERIFY(after.c_lflag & ECHO);
    std::fclose(in);
    close(typist);
#endif
}

void tst_BatchConverter::showConnectionHidesPassword()
{
    BatchFixture fx;
    fx.settings.setConnectString(QStringLiteral(
        "Driver={FreeTDS};Server=werkstatt01;Database=Betrieb;UID=orb;PWD=Sommerwiese;"));
#ifndef Q_OS_WIN
    const QString file = RegistryReader().settingsLocation(QStringLiteral("Tamsel DBConnect"),
                                                           QStringLiteral("App9000"));
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadOther);
#endif
    // No such server: what the driver says of it follows, without the password.
    QCOMPARE(fx.run({QStringLiteral("--show-connection")}), 3);
    QCOMPARE(fx.out->text(),
             QStringLiteral("Verbindung zu Server : werkstatt01 auf Datenbank : Betrieb\n"
                            "ODBC: Driver={FreeTDS};Server=werkstatt01;Database=Betrieb;UID=orb;"
                            "PWD=***;\n"));
    const QStringList err = fx.err->lines();
#ifdef Q_OS_WIN
    // The registry key is the user's own, no file that others might read.
    QVERIFY2(!err.isEmpty() && !err.first().startsWith(QStringLiteral("Warnung: ")),
             qPrintable(fx.err->text()));
#else
    QVERIFY(!err.isEmpty() && err.first().startsWith(QStringLiteral("Warnung: ")));
#endif
    QVERIFY2(err.last().startsWith(QStringLiteral(
                 "Keine Verbindung zu Server \"werkstatt01\", Datenbank \"Betrieb\"")),
             qPrintable(fx.err->text()));
    QVERIFY(!fx.err->text().contains(QStringLiteral("Sommerwiese")));
}

// The connection opened as the programs open it: an Orb database is confirmed with its
// companies, anything else refused with the reason, and the file left as it was.
void tst_BatchConverter::showConnectionReachesTheDatabase_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");
    QTest::newRow("an Orb database") << "orb" << 0 << "Orb-Datenbank erreicht: 1 Mandant.";
    QTest::newRow("a file that is not there")
        << "missing" << 3
        << "Keine Verbindung zu Server \"(local)\", Datenbank \"{file}\": Datenbankdatei "
           "\"{file}\" nicht gefunden";
    QTest::newRow("a database of something else")
        << "other" << 3
        << "Server \"(local)\", Datenbank \"{file}\" ist keine Orb-Datenbank: es fehlen die "
           "Tabellen Company, Staff, Adress, Ansprechpartner, AddrFreiFelder, AddrToComp, "
           "Banks, Fahrzeuge, Fahrzeuge_und_Personen, Kilometerstand, Fahr_Freifelder";
}

void tst_BatchConverter::showConnectionReachesTheDatabase()
{
    QFETCH(QString, database);
    QFETCH(int, status);
    QFETCH(QString, said);
    BatchFixture fx;
    QString file = fx.db.path();
    if (database != QLatin1String("orb")) {
        file = QDir(fx.db.folder()).filePath(database + QStringLiteral(".db"));
        fx.settings.setConnectString(
            QStringLiteral("Provider=SQLite;Server=(local);Database=%1;").arg(file));
    }
    if (database == QLatin1String("other")) {
        {
            QSqlDatabase other =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            other.setDatabaseName(file);
            QVERIFY(other.open());
            QVERIFY(
                QSqlQuery(QStringLiteral("CREATE TABLE Kunden (Nr INTEGER)"), other).isActive());
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
    }
    const QByteArray before = QFile::exists(file) ? readFile(file) : QByteArray();

    QCOMPARE(fx.run({QStringLiteral("--show-connection")}), status);
    // On the server of the tests the Orb database is one of its databases.
    if (database != QLatin1String("orb")) {
        QCOMPARE(fx.out->lines().first(),
                 QStringLiteral("Verbindung zu Server : (local) auf Datenbank : ") + file);
    }
    said.replace(QLatin1String("{file}"), file);
    QVERIFY2((status == 0 ? fx.out->lines() : fx.err->lines()).last() == said,
             qPrintable(fx.out->text() + fx.err->text()));
    if (database != QLatin1String("orb"))
        QCOMPARE(QFile::exists(file) ? readFile(file) : QByteArray(), before);
}

// MIGRATION.csv still open in a spreadsheet from the run before: on Windows the run goes on
// without the copy in the work folder, its own report whole, and the summary says why the copy
// is missing.
void tst_BatchConverter::reportHeldByAnotherProgram()
{
#ifndef Q_OS_WIN
    QSKIP("Only Windows keeps a program out of a file that another holds open");
#endif
    BatchFixture fx;
    writeFile(fx.addresses, joinLines({AddressFields{QStringLiteral("1")}.line()}));
    const HeldFile held(fx.workFile("MIGRATION.csv"));
    QVERIFY(held.isHeld());

    QCOMPARE(fx.run(), 0);
    QVERIFY2(fx.err->lines().contains(
                 QStringLiteral("  Kopie im Arbeitsordner: %1 konnte nicht geschrieben werden: "
                                "die Datei ist in einem anderen Programm geöffnet; dort "
                                "schließen und noch einmal starten")
                     .arg(QDir::toNativeSeparators(fx.workFile("MIGRATION.csv")))),
             qPrintable(fx.err->text()));
    QVERIFY2(fx.err->lines().contains(QStringLiteral("  Migrationsbericht: ") +
                                      QDir::toNativeSeparators(fx.runFile("MIGRATION.csv"))),
             qPrintable(fx.err->text()));
    QVERIFY(readFile(fx.runFile("MIGRATION.csv")).contains(";importiert;"));
    QCOMPARE(fx.db.count(QStringLiteral("Adress")), 1);
}

namespace {
// Every row of one table of an embedded database file, its values joined by "|".
QStringList tableRows(const QString& file, const QString& sql)
{
    QStringList rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                    QStringLiteral("created-database"));
        db.setDatabaseName(file);
        if (!db.open())
            return {QStringLiteral("not opened")};
        QSqlQuery query(db);
        query.exec(sql);
        while (query.next()) {
            QStringList values;
            for (int i = 0; i < query.record().count(); ++i)
                values << query.value(i).toString();
            rows << values.join(u'|');
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("created-database"));
    return rows;
}
} // namespace

void tst_BatchConverter::createdDatabaseTakesARun()
{
    BatchFixture fx;
    const QString file = QDir(fx.db.folder()).filePath(QStringLiteral("neu.db"));
    QCOMPARE(fx.run({QStringLiteral("--create-database"), file, QStringLiteral("--company"),
                     QStringLiteral("5"), QStringLiteral("--company-name"),
                     QStringLiteral("Autohaus Süd")}),
             0);
    const QString connectString = QStringLiteral("Provider=SQLite;Server=(local);Database=%1;")
                                      .arg(QDir::toNativeSeparators(file));
    // The connect string alone on stdout, for a pipe into --store-connect-string.
    QCOMPARE(fx.out->lines(), QStringList{connectString});
    QCOMPARE(
        fx.err->lines(),
        QStringList({QStringLiteral("Orb-Datenbank angelegt: ") + QDir::toNativeSeparators(file),
                     QStringLiteral("Mandant 5 \"Autohaus Süd\" mit dem aktiven Mitarbeiter 1 "
                                    "\"Konvertierung\"."),
                     QStringLiteral("Ihr Connectstring, zu speichern mit morvtoorb-batch "
                                    "--store-connect-string:")}));
    QCOMPARE(fx.run({QStringLiteral("--store-connect-string")}, fx.out->bytes()), 0);

    writeFile(fx.addresses, joinLines({AddressFields{QStringLiteral("4711")}.line()}));
    writeFile(fx.vehicles, joinLines({VehicleFields{QStringLiteral("4711")}.line()}));
    QCOMPARE(
        fx.runArguments({QStringLiteral("--company"), QStringLiteral("5"),
                         QStringLiteral("--addresses"), fx.addresses, QStringLiteral("--vehicles"),
                         fx.vehicles, QStringLiteral("--work-dir"), fx.work}),
        0);
    QCOMPARE(tableRows(file, QStringLiteral("SELECT CompCompId, CompDescription1 FROM Company")),
             QStringList{QStringLiteral("5|Autohaus Süd")});
    QCOMPARE(tableRows(file, QStringLiteral("SELECT AdtCCompId, AdtCAdreAddrId FROM AddrToComp")),
             QStringList{QStringLiteral("5|4711")});
    // The vehicle goes to the company's staff member the database was made with.
    QCOMPARE(tableRows(file, QStringLiteral("SELECT FaPeStaffId, FaPeStaffCompanyId FROM "
                                            "Fahrzeuge_und_Personen")),
             QStringList{QStringLiteral("1|5")});
    // The fixture's own database saw nothing of it.
    QCOMPARE(fx.db.count(QStringLiteral("Adress")), 0);
}

void tst_BatchConverter::createDatabaseRefuses_data()
{
    // {folder} is the fixture's folder as given, {shown} as the program shows it.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("stderrLine");
    const QString file = QStringLiteral("{folder}/neu.db");
    const QStringList create{"--create-database", file, "--company", "3"};
    QTest::newRow("file exists")
        << QStringList{"--create-database", "{folder}/da.db", "--company", "3"}
        << "Die Datei {shown}da.db gibt es schon; --create-database legt nur eine neue Datenbank "
           "an und lässt eine vorhandene, wie sie ist.";
    QTest::newRow("folder missing")
        << QStringList{"--create-database", "{folder}/fehlt/neu.db", "--company", "3"}
        << "Den Ordner {shown}fehlt gibt es nicht.";
    QTest::newRow("a ; in the name")
        << QStringList{"--create-database", "{folder}/a;b.db", "--company", "3"}
        << "Ein Dateiname mit \";\" passt in keinen Connectstring: {shown}a;b.db";
    QTest::newRow("company name too long")
        << create + QStringList{"--company-name", QString(51, u'x')}
        << "Die Bezeichnung des Mandanten hat höchstens 50 Zeichen.";
    QTest::newRow("no company") << create.mid(0, 2) << "Fehlende Option: --company";
    QTest::newRow("company no number")
        << QStringList{"--create-database", file, "--company", "Nord"}
        << "--company erwartet die Nummer des Mandanten (CompCompId, eine ganze Zahl), nicht "
           "\"Nord\".";
    QTest::newRow("with a conversion option")
        << create + QStringList{"--addresses", "{folder}/DebiAddr"}
        << "Die Optionen --create-database und --addresses passen nicht zusammen.";
    QTest::newRow("company name without it")
        << QStringList{"--company",         "3",          "--company-name",  "Nord", "--addresses",
                       "{folder}/DebiAddr", "--vehicles", "{folder}/DebiFzg"}
        << "--company-name gilt nur mit --create-database.";
}

void tst_BatchConverter::createDatabaseRefuses()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, stderrLine);
    BatchFixture fx;
    const QDir folder(fx.db.folder());
    // Something of value that must stay as it is.
    writeFile(folder.filePath(QStringLiteral("da.db")), "Rechnungen 2023");
    const QStringList before = folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (QString& argument : arguments)
        argument.replace(QLatin1String("{folder}"), fx.db.folder());
    stderrLine.replace(QLatin1String("{shown}"),
                       QDir::toNativeSeparators(fx.db.folder() + QStringLiteral("/")));
    QCOMPARE(fx.run(arguments), 3);
    QVERIFY2(fx.err->lines().contains(stderrLine), qPrintable(fx.err->text()));
    QVERIFY(fx.out->text().isEmpty());
    QCOMPARE(folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QCOMPARE(readFile(folder.filePath(QStringLiteral("da.db"))), QByteArray("Rechnungen 2023"));
}

QTEST_GUILESS_MAIN(tst_BatchConverter)
#include "tst_BatchConverter.moc"
