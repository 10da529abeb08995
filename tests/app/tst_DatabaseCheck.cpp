// The check of a database before a first run: what it says of a database that will take the
// conversion, of one that will not, and that it changes nothing, the embedded file byte for byte.
// Runs on the embedded database and on the PostgreSQL test bed.
#include "DatabaseCheck.h"

#include "ConversionLock.h"
#include "DbConnection.h"
#include "RunFixture.h"
#include "VehicleImport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>
#include <QTest>

namespace morv::test {

namespace {

using Group = CheckFinding::Group;
using Grade = CheckFinding::Grade;

QString shown(const CheckReport& report)
{
    return report.lines().join(u'\n');
}

// The findings of the group and grade whose text holds the words, in any case: the catalogue
// of PostgreSQL names a column that was made unquoted in lower case.
QStringList found(const CheckReport& report, Group group, Grade grade, const QString& words)
{
    QStringList texts;
    for (const CheckFinding& finding : report.findings()) {
        if (finding.group == group && finding.grade == grade &&
            finding.text.contains(words, Qt::CaseInsensitive))
            texts.append(finding.text);
    }
    return texts;
}

#define QVERIFY_FOUND(report, group, grade, words)                                                 \
    QVERIFY2(!found(report, group, grade, words).isEmpty(), qPrintable(shown(report)))

// A database converted into once: two addresses of company 3, a vehicle of one of them.
void convertOnce(RunFixture& fx)
{
    fx.setAddresses({AddressFields{QStringLiteral("417")}.line(),
                     AddressFields{QStringLiteral("4711")}.line()});
    fx.setVehicles({VehicleFields{QStringLiteral("4711")}.line()});
    QCOMPARE(fx.run(), RunOutcome::Completed);
}

// Every row of the run's tables, to compare before and after.
QList<QVariantList> everyRow(const TestDatabase& db)
{
    QList<QVariantList> rows;
    for (const char* table :
         {"Company", "Staff", "Adress", "Ansprechpartner", "AddrFreiFelder", "AddrToComp", "Banks",
          "Fahrzeuge", "Fahrzeuge_und_Personen", "Kilometerstand", "Fahr_Freifelder"}) {
        rows.append({QString::fromLatin1(table)});
        rows.append(
            db.rows(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(QLatin1String(table))));
    }
    return rows;
}

// A trigger on the table that refuses every row with the message, or one that does nothing.
void addTrigger(const TestDatabase& db, const QString& table, const QString& name,
                const QString& refusal)
{
    if (!TestDatabase::onServer()) {
        db.exec(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 BEGIN SELECT %3; END")
                    .arg(name, table,
                         refusal.isEmpty() ? QStringLiteral("1")
                                           : QStringLiteral("RAISE(ABORT, '%1')").arg(refusal)));
        return;
    }
    db.exec(QStringLiteral("CREATE FUNCTION %1_f() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN "
                           "%2 RETURN NULL; END$$")
                .arg(name, refusal.isEmpty()
                               ? QString()
                               : QStringLiteral("RAISE EXCEPTION '%1';").arg(refusal)));
    db.exec(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 FOR EACH STATEMENT EXECUTE "
                           "FUNCTION %1_f()")
                .arg(name, table));
}

} // namespace

class tst_DatabaseCheck : public QObject {
    Q_OBJECT

private slots:
    void readyDatabaseIsToldAndLeftAsItWas_data();
    void readyDatabaseIsToldAndLeftAsItWas();
    void triggerAndMarkersWithoutCaseAreSaid();
    void whatStopsARunIsAnError_data();
    void whatStopsARunIsAnError();
    void loginThatMayOnlyReadIsNamed();
    void anotherRunHoldingTheLockOnlyWarns();
    void reportReadsByGroups();
};

void tst_DatabaseCheck::readyDatabaseIsToldAndLeftAsItWas_data()
{
    QTest::addColumn<QString>("journal");
    QTest::newRow("WAL") << "wal";
    if (!TestDatabase::onServer())
        QTest::newRow("rollback journal") << "delete";
}

void tst_DatabaseCheck::readyDatabaseIsToldAndLeftAsItWas()
{
    QFETCH(QString, journal);
    VehicleImport vehicles;
    RunFixture fx(&vehicles);
    convertOnce(fx);
    fx.connection.reset();

    // The embedded file in a folder of its own, which no other connection holds open: whatever
    // the check leaves beside it would show.
    // A password, which the report never shows; the test server does not ask for one.
    QString connectString = fx.db.connectString() + QStringLiteral("PWD=Sommerwiese;");
    const QTemporaryDir alone;
    const QString file = QDir(alone.path()).filePath(QStringLiteral("orb.db"));
    QByteArray before;
    if (!TestDatabase::onServer()) {
        fx.db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        fx.db.exec(QStringLiteral("PRAGMA journal_mode=%1").arg(journal));
        QVERIFY(QFile::copy(fx.db.path(), file));
        before = readFile(file);
        connectString = QStringLiteral("Provider=SQLite;Server=(local);Database=%1;").arg(file);
    }
    const QList<QVariantList> rowsBefore = everyRow(fx.db);

    const CheckReport report = checkDatabase(CheckRequest{connectString, 3}, fx.clock);
    QVERIFY2(report.ready(), qPrintable(shown(report)));
    QCOMPARE(report.lines().last(), QStringLiteral("Bereit für die Konvertierung."));
    const QString version =
        fx.db
            .scalar(TestDatabase::onServer()
                        ? QStringLiteral("SELECT current_setting('server_version')")
                        : QStringLiteral("SELECT sqlite_version()"))
            .toString();
    QVERIFY_FOUND(
        report, Group::Server, Grade::Ok,
        (TestDatabase::onServer() ? QStringLiteral("PostgreSQL ") : QStringLiteral("SQLite ")) +
            version);
    QVERIFY_FOUND(report, Group::Company, Grade::Ok,
                  QStringLiteral("Mandant 3 Werkstatt Nord, mit aktivem Mitarbeiter, Default "
                                 "Mitarbeiter 77"));
    QVERIFY_FOUND(report, Group::EarlierImports, Grade::Note,
                  QStringLiteral("Adressen früherer Importe: 2, davon Mandant 3: 2;"));
    QVERIFY_FOUND(report, Group::EarlierImports, Grade::Note,
                  QStringLiteral("Fahrzeuge früherer Importe: 1, davon Mandant 3: 1;"));
    QVERIFY_FOUND(report, Group::EarlierImports, Grade::Ok,
                  QStringLiteral("Neue Schlüssel AdreAddrId: ab 4712 (der höchste ist 4711)"));
    QVERIFY_FOUND(report, Group::Tables, Grade::Ok, QStringLiteral("Adress: 2 Zeilen;"));
    // The widths of the texts a run writes, as the target's catalogue declares them.
    QVERIFY_FOUND(report, Group::Tables, Grade::Ok,
                  QStringLiteral("der Lauf schreibt AdreAddrId, AdreSearchField (50 Zeichen), "
                                 "AdreStrasse (60 Zeichen), AdrePlz (10 Zeichen)"));
    QVERIFY_FOUND(report, Group::WriteTest, Grade::Ok, QStringLiteral("Adresse 4712 mit"));
    if (TestDatabase::onServer()) {
        QVERIFY_FOUND(report, Group::Server, Grade::Ok, QStringLiteral("UID=orb;PWD=***;"));
        // The database's own collation by the locale it names.
        QVERIFY_FOUND(report, Group::Comparison, Grade::Ok,
                      QStringLiteral("CreateBy in allen 9 Tabellen, die der Lauf schreibt: %1, "
                                     "Groß- und Kleinschreibung unterschieden")
                          .arg(fx.db
                                   .scalar(QStringLiteral("SELECT datcollate FROM pg_database "
                                                          "WHERE datname = current_database()"))
                                   .toString()));
    }
    QVERIFY2(!shown(report).contains(QLatin1String("Sommerwiese")), qPrintable(shown(report)));
    for (const CheckFinding& finding : report.findings())
        QVERIFY2(finding.grade != Grade::Warning, qPrintable(finding.text));

    // Nothing written, nothing left beside the file: no log of its own, no lock file.
    QCOMPARE(everyRow(fx.db), rowsBefore);
    if (!TestDatabase::onServer()) {
        QCOMPARE(QDir(alone.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{QStringLiteral("orb.db")});
        QVERIFY(readFile(file) == before);
    }
}

void tst_DatabaseCheck::triggerAndMarkersWithoutCaseAreSaid()
{
    TestDatabase db(TestDatabase::Markers::CaseInsensitive);
    db.addCompany(3, QStringLiteral("Werkstatt Nord"));
    db.addStaff(77, 3, true);
    addTrigger(db, QStringLiteral("Adress"), QStringLiteral("adress_protokoll"), QString());

    FixedClock clock;
    const CheckReport report = checkDatabase(CheckRequest{db.connectString(), 3}, clock);
    // Warnings stop no run. Every question has its answer, the markers' too, which a
    // nondeterministic collation gives to no LIKE.
    QVERIFY2(report.ready(), qPrintable(shown(report)));
    QVERIFY2(!shown(report).contains(QLatin1String("nicht zu erfahren")),
             qPrintable(shown(report)));
    // PostgreSQL fires this one once per statement, SQLite every trigger for each row.
    QVERIFY_FOUND(report, Group::Tables, TestDatabase::onServer() ? Grade::Warning : Grade::Note,
                  QStringLiteral("Trigger adress_protokoll auf Adress: feuert ") +
                      (TestDatabase::onServer() ? QStringLiteral("einmal je Anweisung")
                                                : QStringLiteral("für jede Zeile")));
    QVERIFY_FOUND(
        report, Group::Comparison, Grade::Note,
        QStringLiteral("CreateBy in allen 9 Tabellen, die der Lauf schreibt: %1, ohne "
                       "Rücksicht auf Groß- und Kleinschreibung")
            .arg(TestDatabase::onServer() ? QStringLiteral("ci") : QStringLiteral("NOCASE")));
    QVERIFY_FOUND(report, Group::WriteTest, Grade::Ok, QStringLiteral("Adresse 1 mit"));
}

void tst_DatabaseCheck::whatStopsARunIsAnError_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("company"); // 0: none given
    QTest::addColumn<int>("group");
    QTest::addColumn<QString>("words");
    QTest::newRow("a company that is not there")
        << "" << 9 << int(Group::Company)
        << "Mandant 9 gibt es in der Orb-Datenbank nicht; es gibt: 3 Werkstatt Nord";
    QTest::newRow("a company without active staff")
        << "inactive staff" << 5 << int(Group::Company)
        << "Mandant 5 hat keinen aktiven Mitarbeiter. Ein Lauf für ihn fände keinen Default";
    QTest::newRow("no company given, none with active staff")
        << "inactive staff only" << 0 << int(Group::Company)
        << "Kein Mandant der Orb-Datenbank hat einen aktiven Mitarbeiter";
    QTest::newRow("a table missing")
        << "no odometer table" << 3 << int(Group::Tables) << "Die Tabelle Kilometerstand fehlt";
    QTest::newRow("a row the database refuses")
        << "odometer refused" << 3 << int(Group::WriteTest) << "Die Schreibprobe scheitert: ";
    if (TestDatabase::onServer())
        QTest::newRow("a server that does not answer")
            << "no server" << 3 << int(Group::Server) << "Den Connectstring prüfen";
    if (TestDatabase::onServer())
        QTest::newRow("a key into a table the run does not know")
            << "foreign key" << 3 << int(Group::WriteTest) << "Die Schreibprobe scheitert: ";
    if (TestDatabase::onServer())
        QTest::newRow("a column too narrow for the test's line")
            << "narrow column" << 3 << int(Group::WriteTest)
            << "Die Schreibprobe hat nicht geschrieben: Feld 10 (Ort, 10 Zeichen) passt nicht in "
               "Adress.AdreOrt (5 Zeichen). Die Spalte ist schmaler";
    if (TestDatabase::onServer())
        QTest::newRow("a column the run leaves empty")
            << "required column" << 3 << int(Group::Tables)
            << "Banks.BankPflicht verlangt in jeder neuen Zeile einen Wert";
}

void tst_DatabaseCheck::whatStopsARunIsAnError()
{
    QFETCH(QString, fault);
    QFETCH(int, company);
    QFETCH(int, group);
    QFETCH(QString, words);
    TestDatabase db;
    db.addCompany(3, QStringLiteral("Werkstatt Nord"));
    db.addStaff(77, 3, fault != QLatin1String("inactive staff only"));
    if (fault.startsWith(QLatin1String("inactive staff"))) {
        db.addCompany(5, QStringLiteral("Werkstatt Süd"));
        db.addStaff(78, 5, false);
    }
    if (fault == QLatin1String("no odometer table"))
        db.exec(QStringLiteral("DROP TABLE Kilometerstand"));
    if (fault == QLatin1String("odometer refused"))
        addTrigger(db, QStringLiteral("Kilometerstand"), QStringLiteral("kein_stand"),
                   QStringLiteral("Kilometerstand gesperrt"));
    if (fault == QLatin1String("foreign key")) {
        db.exec(QStringLiteral("CREATE TABLE Postleitzahlen (Plz varchar(10) PRIMARY KEY)"));
        db.exec(QStringLiteral("ALTER TABLE Adress ADD CONSTRAINT adress_plz FOREIGN KEY "
                               "(AdrePlz) REFERENCES Postleitzahlen (Plz)"));
    }
    if (fault == QLatin1String("narrow column"))
        db.exec(QStringLiteral("ALTER TABLE Adress ALTER COLUMN AdreOrt TYPE varchar(5)"));
    if (fault == QLatin1String("required column"))
        db.exec(QStringLiteral("ALTER TABLE Banks ADD COLUMN BankPflicht int NOT NULL"));

    // No server on port 1; the password stays hidden in what the driver says.
    const QString connectString =
        fault == QLatin1String("no server")
            ? QString(db.connectString())
                      .replace(QRegularExpression(QStringLiteral("Port=\\d+;")),
                               QStringLiteral("Port=1;")) +
                  QStringLiteral("PWD=Sommerwiese;")
            : db.connectString();

    FixedClock clock;
    const CheckReport report = checkDatabase(
        CheckRequest{connectString, company == 0 ? std::nullopt : std::optional<qint32>(company)},
        clock);
    QVERIFY2(!report.ready(), qPrintable(shown(report)));
    QVERIFY_FOUND(report, Group(group), Grade::Error, words);
    QVERIFY2(!shown(report).contains(QLatin1String("Sommerwiese")), qPrintable(shown(report)));
    if (fault == QLatin1String("odometer refused"))
        QVERIFY_FOUND(report, Group::WriteTest, Grade::Error,
                      QStringLiteral("Kilometerstand gesperrt"));
    if (fault == QLatin1String("foreign key"))
        QVERIFY_FOUND(report, Group::Tables, Grade::Warning,
                      QStringLiteral("Fremdschlüssel adress_plz: Adress.AdrePlz verweist auf "
                                     "postleitzahlen, eine Tabelle, die der Lauf nicht kennt"));
    // What cannot be written to is not written to.
    if (fault == QLatin1String("no odometer table"))
        QVERIFY_FOUND(report, Group::WriteTest, Grade::Note,
                      QStringLiteral("Die Schreibprobe entfällt, solange Tabellen"));
    QCOMPARE(db.count(QStringLiteral("Adress")), 0);
}

void tst_DatabaseCheck::loginThatMayOnlyReadIsNamed()
{
    if (!TestDatabase::onServer())
        QSKIP("the embedded database keeps no rights per table");
    TestDatabase db;
    db.addCompany(3, QStringLiteral("Werkstatt Nord"));
    db.addStaff(77, 3, true);
    const QString reader = QStringLiteral("leser_%1").arg(QCoreApplication::applicationPid());
    db.execAsSuperuser(QStringLiteral("CREATE ROLE %1 LOGIN; GRANT SELECT ON ALL TABLES IN SCHEMA "
                                      "public TO %1")
                           .arg(reader));
    const auto dropRole = qScopeGuard(
        [&] { db.execAsSuperuser(QStringLiteral("DROP OWNED BY %1; DROP ROLE %1").arg(reader)); });

    FixedClock clock;
    const CheckReport report =
        checkDatabase(CheckRequest{QString(db.connectString())
                                       .replace(QStringLiteral("UID=orb;"),
                                                QStringLiteral("UID=%1;").arg(reader)),
                                   3},
                      clock);
    QVERIFY2(!report.ready(), qPrintable(shown(report)));
    QVERIFY_FOUND(report, Group::Server, Grade::Ok, QStringLiteral("Anmeldung ") + reader);
    QVERIFY_FOUND(report, Group::Rights, Grade::Error,
                  QStringLiteral("Adress, Ansprechpartner, AddrFreiFelder, AddrToComp, Banks, "
                                 "Fahrzeuge, Fahrzeuge_und_Personen, Kilometerstand und "
                                 "Fahr_Freifelder: der Anmeldung %1 fehlen INSERT;")
                      .arg(reader));
    QVERIFY_FOUND(report, Group::Rights, Grade::Error,
                  QStringLiteral("GRANT INSERT, DELETE ON Adress TO %1").arg(reader));
    QVERIFY_FOUND(report, Group::WriteTest, Grade::Error,
                  QStringLiteral("permission denied for table adress"));
}

void tst_DatabaseCheck::anotherRunHoldingTheLockOnlyWarns()
{
    TestDatabase db;
    db.addCompany(3, QStringLiteral("Werkstatt Nord"));
    db.addStaff(77, 3, true);
    // Another conversion's lock, as it holds it: the lock file, or the server's lock of its
    // session.
    const std::unique_ptr<DbConnection> other = db.open();
    const std::unique_ptr<ConversionLock> held = ConversionLock::forConnection(*other);
    QVERIFY(held->tryLock(0));

    FixedClock clock;
    const CheckReport report = checkDatabase(CheckRequest{db.connectString(), 3}, clock);
    QVERIFY2(report.ready(), qPrintable(shown(report)));
    QVERIFY_FOUND(report, Group::WriteTest, Grade::Warning,
                  QStringLiteral("Eine andere Konvertierung oder Rücknahme läuft gerade"));
    // The other run's lock is its own still.
    if (!TestDatabase::onServer())
        QVERIFY(QFileInfo::exists(ConversionLock::lockFile(db.path())));
    held->release();
}

void tst_DatabaseCheck::reportReadsByGroups()
{
    CheckReport report;
    report.add(Group::WriteTest, Grade::Error, QStringLiteral("gescheitert:\nzweite Zeile"));
    report.add(Group::Server, Grade::Ok, QStringLiteral("SQL Server 16.0"));
    report.add(Group::Server, Grade::Warning, QStringLiteral("alt"));
    QCOMPARE(report.lines(),
             (QStringList{QStringLiteral("Server"), QStringLiteral("  OK       SQL Server 16.0"),
                          QStringLiteral("  Warnung  alt"), QStringLiteral("Schreibprobe"),
                          QStringLiteral("  Fehler   gescheitert: zweite Zeile"),
                          QStringLiteral("Nicht bereit: 1 Befund verhindert "
                                         "einen Lauf.")}));
    report.add(Group::Rights, Grade::Error, QStringLiteral("kein Recht"));
    QCOMPARE(report.summary(), QStringLiteral("Nicht bereit: 2 Befunde verhindern einen Lauf."));
}

} // namespace morv::test

QTEST_GUILESS_MAIN(morv::test::tst_DatabaseCheck)
#include "tst_DatabaseCheck.moc"
