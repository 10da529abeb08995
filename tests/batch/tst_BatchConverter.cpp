// morvtoorb-batch as a shell sees it: exit status, stdout, stderr, the reject file, the
// summary and the stored connect string.
#include "BatchFixture.h"
#include "ConnectString.h"
#include "RegistryReader.h"

#include <QFile>
#include <QTest>

using namespace morv;
using namespace morv::test;

class tst_BatchConverter : public QObject {
    Q_OBJECT

private slots:
    void completedRunPrintsLogAndCounters();
    void exitStatus_data();
    void exitStatus();
    void rejectFileKeepsSkippedLines();
    void summaryCountsOutcomes();
    void storedConnectStringReadsBack_data();
    void storedConnectStringReadsBack();
    void showConnectionHidesPassword();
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

void tst_BatchConverter::exitStatus_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("stderrHas");
    QTest::newRow("input check") << "no company" << 1
                                 << "Info: Fehlende oder falsche Angaben, bitte prüfen !";
    QTest::newRow("no staff") << "no staff" << 1 << "Importierte Adressen: 0";
    QTest::newRow("failure") << "empty line" << 2 << "Prozedur: cmdConvert_Click";
    QTest::newRow("no setting")
        << "no setting" << 3
        << "Achtung: Der Connectstring für Orb konnte nicht aus der Registry "
           "ausgelesen werden, Konvertierung nicht möglich...";
    QTest::newRow("no database")
        << "no database" << 3
        << "Achtung: Fehler beim initialisieren, Konvertierung nicht möglich !";
    QTest::newRow("bad option") << "bad option" << 3 << "nonsense";
}

void tst_BatchConverter::exitStatus()
{
    QFETCH(QString, setup);
    QFETCH(int, status);
    QFETCH(QString, stderrHas);
    BatchFixture fx;
    writeFile(fx.addresses, joinLines({AddressFields{QStringLiteral("1")}.line()}));
    QStringList args;
    if (setup == QLatin1String("no company")) {
        args << QStringLiteral("--addresses") << fx.addresses << QStringLiteral("--vehicles")
             << fx.vehicles << QStringLiteral("--work-dir") << fx.work;
    } else if (setup == QLatin1String("no staff")) {
        fx.db.exec(QStringLiteral("UPDATE Staff SET StafActive=0"));
    } else if (setup == QLatin1String("empty line")) {
        writeFile(fx.addresses,
                  joinLines({AddressFields{QStringLiteral("1")}.line(), QByteArray()}));
    } else if (setup == QLatin1String("no setting")) {
        fx.settings.removeConnectString();
    } else if (setup == QLatin1String("no database")) {
        fx.settings.setConnectString(
            QStringLiteral("Provider=SQLite;Server=(local);Database=%1/missing.db;")
                .arg(fx.db.folder()));
    } else if (setup == QLatin1String("bad option")) {
        args << QStringLiteral("--nonsense");
    }
    QCOMPARE(fx.run(args), status);
    QVERIFY2(fx.err->text().contains(stderrHas), qPrintable(fx.err->text()));
    QVERIFY(!QFile::exists(fx.db.folder() + QStringLiteral("/missing.db")));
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
    QCOMPARE(readFile(fx.workFile("REJECTS.txt")),
             QDir::toNativeSeparators(fx.addresses).toLocal8Bit() +
                 "\t2\tSchl\xFCssel ist keine Zahl\t" + badAddress + "\r\n" +
                 QDir::toNativeSeparators(fx.vehicles).toLocal8Bit() +
                 "\t2\tZeile hat nicht genau 6 Felder\t" + badVehicle + "\r\n");
    // A new run starts a new file.
    writeFile(fx.addresses, joinLines({AddressFields{QStringLiteral("1")}.line()}));
    writeFile(fx.vehicles, joinLines({VehicleFields{QStringLiteral("1")}.line()}));
    QCOMPARE(fx.run(), 0);
    QCOMPARE(readFile(fx.workFile("REJECTS.txt")), QByteArray());
}

void tst_BatchConverter::summaryCountsOutcomes()
{
    BatchFixture fx;
    fx.db.exec(
        QStringLiteral("INSERT INTO Adress (AdreAddrId, CreateBy, RecordID) VALUES (2, 'ORB', 1)"));
    writeFile(fx.addresses, joinLines({AddressFields{QStringLiteral("1")}.line(),
                                       AddressFields{QStringLiteral("2")}.line(),
                                       AddressFields{QStringLiteral("1")}.line(),
                                       AddressFields{QStringLiteral("x")}.line()}));
    writeFile(fx.vehicles, joinLines({VehicleFields{QStringLiteral("1")}.line(),
                                      VehicleFields{QStringLiteral("1")}.line(),
                                      VehicleFields{QStringLiteral("9")}.line(), "\"1\""}));
    QCOMPARE(fx.run(), 0);
    const QString err = fx.err->text();
    QVERIFY2(err.contains(QStringLiteral(
                 "Adressen, Durchgang 1: 4 Zeilen, 1 importiert, 1 bereits konvertiert, "
                 "1 zurückgestellt, 1 abgelehnt;")),
             qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral(
                 "Adressen, Durchgang 2: 1 Zeilen, 1 importiert, davon 1 mit neuer ID, "
                 "0 bereits konvertiert, 0 abgelehnt;")),
             qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral(
                 "Fahrzeuge: 4 Zeilen, 1 importiert, 1 ohne Besitzer, 1 bereits importiert, "
                 "1 abgelehnt;")),
             qPrintable(err));
    QVERIFY(err.contains(QStringLiteral("Laufzeit: ")));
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
    const QString file = RegistryReader().settingsLocation(QStringLiteral("Tamsel DBConnect"),
                                                           QStringLiteral("App9000"));
    QCOMPARE(QFile::permissions(file) & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                         QFileDevice::WriteGroup | QFileDevice::WriteOther),
             QFileDevice::Permissions());
}

void tst_BatchConverter::showConnectionHidesPassword()
{
    BatchFixture fx;
    fx.settings.setConnectString(QStringLiteral(
        "Driver={FreeTDS};Server=werkstatt01;Database=Betrieb;UID=orb;PWD=Sommerwiese;"));
    const QString file = RegistryReader().settingsLocation(QStringLiteral("Tamsel DBConnect"),
                                                           QStringLiteral("App9000"));
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadOther);
    QCOMPARE(fx.run({QStringLiteral("--show-connection")}), 0);
    QCOMPARE(fx.out->text(),
             QStringLiteral("Verbindung zu Server : werkstatt01 auf Datenbank : Betrieb\n"));
    QVERIFY(fx.err->text().startsWith(QStringLiteral("Warnung: ")));
    QVERIFY(!fx.err->text().contains(QStringLiteral("Sommerwiese")));
}

QTEST_GUILESS_MAIN(tst_BatchConverter)
#include "tst_BatchConverter.moc"
