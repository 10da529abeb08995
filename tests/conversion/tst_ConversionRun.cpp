// End-to-end runs of the address side over small export files, checked against the rows
// in the embedded Orb database and the log lines in order.
#include "ContactPersons.h"
#include "ConversionLock.h"
#include "FailAtStatement.h"
#include "RunFixture.h"
#include "StatementObserver.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <algorithm>

using namespace morv;
using namespace morv::test;

namespace {
const QString header = QStringLiteral("*** Adressen werden konvertiert ***");
const QString vehicleHeader = QStringLiteral("*** Fahrzeuge werden konvertiert ***");
// The fixture's DebiFzg is empty unless a test fills it.
const QString noVehicles = QStringLiteral("DebiFzg ist leer: keine Fahrzeuge zu konvertieren");
const QString finalText = QStringLiteral("Daten erfogreich importiert !");

AddressFields address(const QString& key)
{
    AddressFields a;
    a.key = key;
    return a;
}

// Each address must have all its rows or none at all.
int wholeAddresses(const TestDatabase& db, int company)
{
    int whole = 0;
    for (const QVariantList& row : db.rows(
             QStringLiteral("SELECT AdreAddrId, CreateBy FROM Adress WHERE CreateBy LIKE '/%'"))) {
        const int key = row.at(0).toInt();
        const int contacts =
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM Ansprechpartner WHERE AnspAddrId=?"),
                      {key})
                .toInt();
        const int free =
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM AddrFreiFelder WHERE AdffAddrId=?"),
                      {key})
                .toInt();
        const int links =
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM AddrToComp WHERE AdtCAdreAddrId=? "
                                     "AND AdtCCompId=?"),
                      {key, company})
                .toInt();
        const int banks =
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM Banks WHERE BankAddrID=?"), {key})
                .toInt();
        if (contacts >= 1 && free == contacts && links == 1 && banks == 1)
            ++whole;
        else
            return -1;
    }
    return whole;
}

// A vehicle side whose database refuses the vehicle of owner 2.
class RefusingVehicles : public VehicleLineImporter {
public:
    VehicleOutcome importVehicle(const QStringList& fields, VehicleLineContext&) override
    {
        if (fields.at(0) == QLatin1String("2"))
            throw Failure(FailureNumber::UpdateRefused, QStringLiteral("Zeile abgewiesen"));
        return VehicleOutcome::OwnerNotFound;
    }
};

enum class ExportFile { Addresses, Deferral, Vehicles };
} // namespace

Q_DECLARE_METATYPE(ExportFile)

class tst_ConversionRun : public QObject {
    Q_OBJECT

private slots:
    void freeKeyWritesEveryRow();
    void convertedBeforeIsSkipped();
    void foreignKeyIsDeferredAndReKeyed();
    void reKeyedBelowAKeyAtTheTop();
    void sameKeyTwice_data();
    void sameKeyTwice();
    void keyForms_data();
    void keyForms();
    void secondContactPerson_data();
    void secondContactPerson();
    void letterGreeting_data();
    void letterGreeting();
    void postcodeIsCutToTen();
    void dosUmlautsAreDecoded();
    void existingRowsAreKept();
    void notNumericKeyBeeps();
    void emptyLineEndsTheRun();
    void noActiveStaff();
    void failedInputCheckChangesNothing();
    void failureAtEveryStatementLeavesWholeLines_data();
    void failureAtEveryStatementLeavesWholeLines();
    void failedCommitClaimsNothingOfItsBatch_data();
    void failedCommitClaimsNothingOfItsBatch();
    void batchIsToldBeforeTheConnectionTidiesUp();
    void unwritableWorkFolderEndsTheRun();
    void reportNamesFileAndLine_data();
    void reportNamesFileAndLine();
    void frontEndGoingDuringASet_data();
    void frontEndGoingDuringASet();
    void stopAskedFor_data();
    void stopAskedFor();
    void otherClientWaitsForALookedUpKey_data();
    void otherClientWaitsForALookedUpKey();
    void setThatBeginsABatchDecidesOnce();
};

void tst_ConversionRun::freeKeyWritesEveryRow()
{
    RunFixture fx;
    fx.setAddresses({address(QStringLiteral("4711")).line()});
    QCOMPARE(fx.run(), RunOutcome::Completed);

    QCOMPARE(fx.host.log,
             QStringList({header, QStringLiteral("Konvertiert wird Adresse mit ID 4711"),
                          vehicleHeader, noVehicles}));
    QCOMPARE(fx.host.countA, QStringLiteral("1"));
    QCOMPARE(fx.host.countF, QStringLiteral("0"));
    QCOMPARE(fx.host.user.messages.size(), 1);
    QCOMPARE(fx.host.user.messages.first().title, QStringLiteral("Info"));
    QCOMPARE(fx.host.user.messages.first().text, finalText);
    QVERIFY(fx.host.reports.isEmpty());
    QVERIFY(!fx.host.running);
    QCOMPARE(fx.host.user.cursorStates, QList<bool>({true, false}));
    QVERIFY(QFileInfo::exists(fx.db.folder() + QStringLiteral("/addrtemp")));

    const QString stampCols = QStringLiteral("CreateDate, CreateBy, ChangeDate, ChangeBy");
    const QVariantList stamps{QStringLiteral("2003-03-03 14:05:00"), QStringLiteral("/4711/"),
                              QStringLiteral("2003-03-03 14:05:00"),
                              QStringLiteral("MORVELAN2ORB")};
    QCOMPARE(fx.db.rows(QStringLiteral(
                            "SELECT AdreAddrId, AdreSearchField, AdreStrasse, AdrePlz, AdreOrt, "
                            "AdreWarnstufe, AdreDefPaymentCondition, AdreKontenklassenID, ") +
                        stampCols + QStringLiteral(" FROM Adress")),
             QList<QVariantList>(
                 {QVariantList{4711, "MUSTER", "Hauptstr. 1", "12345", "Musterstadt", 0, 0, -10} +
                  stamps}));
    QCOMPARE(
        fx.db.rows(QStringLiteral(
                       "SELECT AnspAddrId, AnspContactID, AnspAnrede, AnspBriefanrede, AnspName, "
                       "AnspVorname, AnspZusatztext, AnspTelPrivat, AnspTelGesch, AnspFax, "
                       "AnspVIP, AnspDied, AnspManPostGen, ") +
                   stampCols + QStringLiteral(" FROM Ansprechpartner")),
        QList<QVariantList>(
            {QVariantList{4711, 1, "Herr", "Sehr geehrter Herr Muster", "Muster", "Hans", "Zusatz",
                          "030 222", "030 111", "030 333", 0, 0, 0} +
             stamps}));
    QCOMPARE(fx.db.rows(QStringLiteral("SELECT AdffAddrId, AdffContactId, ") + stampCols +
                        QStringLiteral(" FROM AddrFreiFelder")),
             QList<QVariantList>({QVariantList{4711, 1} + stamps}));
    QVariantList linkStamps = stamps;
    linkStamps[1] = QStringLiteral("/3/4711/");
    QCOMPARE(fx.db.rows(QStringLiteral("SELECT AdtCCompId, AdtCAdreAddrId, AdtCDefPaymCond, ") +
                        stampCols + QStringLiteral(" FROM AddrToComp")),
             QList<QVariantList>({QVariantList{3, 4711, 0} + linkStamps}));
    QCOMPARE(
        fx.db.rows(QStringLiteral("SELECT BankAddrID, BankBankID, BankName, BankBLZ, BankAccount, "
                                  "BankDefaultConnection, BankAdress, ") +
                   stampCols + QStringLiteral(" FROM Banks")),
        QList<QVariantList>(
            {QVariantList{4711, -10, "keine Bankverbindung", " ", " ", 1, -10} + stamps}));
    // Every row has a record number of its own table.
    for (const char* table :
         {"Adress", "Ansprechpartner", "AddrFreiFelder", "AddrToComp", "Banks"}) {
        QVERIFY2(fx.db.scalar(QStringLiteral("SELECT RecordID FROM %1").arg(QLatin1String(table)))
                         .toInt() > 0,
                 table);
    }
}

void tst_ConversionRun::convertedBeforeIsSkipped()
{
    RunFixture fx;
    fx.setAddresses({address(QStringLiteral("4711")).line()});
    QCOMPARE(fx.run(), RunOutcome::Completed);
    QCOMPARE(fx.run(), RunOutcome::Completed);
    QCOMPARE(fx.host.log,
             QStringList(
                 {header,
                  QStringLiteral("- Diese Adresse mit der ID:  4711 wurde bereits konvertiert..."),
                  vehicleHeader, noVehicles}));
    QCOMPARE(fx.host.countA, QStringLiteral("0"));
    for (const char* table : {"Adress", "Ansprechpartner", "AddrFreiFelder", "AddrToComp", "Banks"})
        QCOMPARE(fx.db.count(QLatin1String(table)), 1);
}

void tst_ConversionRun::foreignKeyIsDeferredAndReKeyed()
{
    RunFixture fx;
    fx.addForeignAddress(417);
    fx.addForeignAddress(811);
    fx.setAddresses({address(QStringLiteral("417")).line(), address(QStringLiteral("500")).line()});
    QCOMPARE(fx.run(), RunOutcome::Completed);
    QCOMPARE(fx.host.log,
             QStringList({header, QStringLiteral("Konvertiert wird Adresse mit ID 500"),
                          QStringLiteral(
                              "- Eine Adresse mit der ID 417 gibt es schon in der Ziel-Datenbank"),
                          QStringLiteral("- Es wurde für diese Adresse die neue ID 812 vergeben"),
                          vehicleHeader, noVehicles}));
    QCOMPARE(fx.host.countA, QStringLiteral("2"));
    QCOMPARE(readFile(fx.db.folder() + QStringLiteral("/addrtemp")),
             address(QStringLiteral("417")).line() + "\r\n");
    QCOMPARE(fx.db.rows(
                 QStringLiteral("SELECT AdreAddrId, CreateBy FROM Adress WHERE CreateBy LIKE '/%' "
                                "ORDER BY AdreAddrId")),
             QList<QVariantList>({{500, "/500/"}, {812, "/417/"}}));
    QCOMPARE(
        fx.db.scalar(QStringLiteral("SELECT CreateBy FROM AddrToComp WHERE AdtCAdreAddrId=812")),
        QVariant("/3/417/"));
    for (const char* check :
         {"SELECT COUNT(*) FROM Ansprechpartner WHERE AnspAddrId=812 AND CreateBy='/417/'",
          "SELECT COUNT(*) FROM AddrFreiFelder WHERE AdffAddrId=812 AND CreateBy='/417/'",
          "SELECT COUNT(*) FROM Banks WHERE BankAddrID=812 AND CreateBy='/417/'"})
        QCOMPARE(fx.db.scalar(QLatin1String(check)).toInt(), 1);

    // The next run finds the foreign address by key and the re-keyed one by its marker.
    QCOMPARE(fx.run(), RunOutcome::Completed);
    QCOMPARE(fx.host.log,
             QStringList(
                 {header,
                  QStringLiteral("- Diese Adresse mit der ID:  417 wurde bereits konvertiert..."),
                  QStringLiteral("- Diese Adresse mit der ID:  500 wurde bereits konvertiert..."),
                  vehicleHeader, noVehicles}));
    QCOMPARE(readFile(fx.db.folder() + QStringLiteral("/addrtemp")), QByteArray());
}

// One Orb address under the last key of the range, and its RecordID the last as well, leave
// every other number free: pass 2 finds one for each address it re-keys.
void tst_ConversionRun::reKeyedBelowAKeyAtTheTop()
{
    RunFixture fx;
    fx.addForeignAddress(417);
    fx.addForeignAddress(500);
    fx.db.exec(QStringLiteral("INSERT INTO Adress (AdreAddrId, CreateBy, RecordID) "
                              "VALUES (2147483647, 'ORB', 2147483647)"));
    fx.setAddresses({address(QStringLiteral("417")).line(), address(QStringLiteral("500")).line()});

    QCOMPARE(fx.run(), RunOutcome::Completed);
    QVERIFY(fx.host.reports.isEmpty());
    QCOMPARE(fx.host.countA, QStringLiteral("2"));
    QCOMPARE(fx.db.rows(QStringLiteral("SELECT AdreAddrId, CreateBy FROM Adress WHERE CreateBy "
                                       "LIKE '/%' ORDER BY AdreAddrId")),
             QList<QVariantList>({{418, "/417/"}, {419, "/500/"}}));
    QCOMPARE(fx.db.scalar(QStringLiteral("SELECT COUNT(DISTINCT RecordID) FROM Adress")).toInt(),
             5);
}

void tst_ConversionRun::sameKeyTwice_data()
{
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QStringList>("log");
    QTest::newRow("free")
        << false
        << QStringList(
               {header, QStringLiteral("Konvertiert wird Adresse mit ID 4711"),
                QStringLiteral("- Diese Adresse mit der ID:  4711 wurde bereits konvertiert..."),
                vehicleHeader, noVehicles});
    QTest::newRow("taken")
        << true
        << QStringList(
               {header,
                QStringLiteral(
                    "- Eine Adresse mit der ID 4711 gibt es schon in der Ziel-Datenbank"),
                QStringLiteral("- Es wurde für diese Adresse die neue ID 4712 vergeben"),
                QStringLiteral("- Diese Adresse mit der ID:  4711 wurde bereits konvertiert..."),
                vehicleHeader, noVehicles});
}

void tst_ConversionRun::sameKeyTwice()
{
    QFETCH(bool, taken);
    QFETCH(QStringList, log);
    RunFixture fx;
    if (taken)
        fx.addForeignAddress(4711);
    AddressFields second = address(QStringLiteral("4711"));
    second.surname = QStringLiteral("Zweiter");
    fx.setAddresses({address(QStringLiteral("4711")).line(), second.line()});
    QCOMPARE(fx.run(), RunOutcome::Completed);
    QCOMPARE(fx.host.log, log);
    QCOMPARE(fx.host.countA, QStringLiteral("1"));
    QCOMPARE(fx.db.scalar(QStringLiteral("SELECT AnspName FROM Ansprechpartner")),
             QVariant("Muster"));
}

void tst_ConversionRun::keyForms_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<QString>("marker");
    QTest::newRow("negative") << "-5" << -5 << "Konvertiert wird Adresse mit ID-5"
                              << "/-5/";
    QTest::newRow("leading zeros") << "00417" << 417 << "Konvertiert wird Adresse mit ID 417"
                                   << "/417/";
    QTest::newRow("blanks around") << " 815 " << 815 << "Konvertiert wird Adresse mit ID 815"
                                   << "/815/";
    QTest::newRow("zero") << "0" << 0 << "Konvertiert wird Adresse mit ID 0"
                          << "/0/";
}

void tst_ConversionRun::keyForms()
{
    QFETCH(QString, field);
    QFETCH(int, key);
    QFETCH(QString, logLine);
    QFETCH(QString, marker);
    RunFixture fx;
    fx.setAddresses({address(field).line()});
    QCOMPARE(fx.run(), RunOutcome::Completed);
    QCOMPARE(fx.host.log.at(1), logLine);
    QCOMPARE(fx.db.rows(QStringLiteral("SELECT AdreAddrId, CreateBy FROM Adress")),
             QList<QVariantList>({{key, marker}}));
    QCOMPARE(fx.db.scalar(QStringLiteral("SELECT CreateBy FROM AddrToComp")),
             QVariant(QStringLiteral("/3") + marker));
    // A second run recognises it by the same marker.
    QCOMPARE(fx.run(), RunOutcome::Completed);
    QVERIFY(fx.host.log.at(1).endsWith(QStringLiteral(" wurde bereits konvertiert...")));
}

void tst_ConversionRun::secondContactPerson_data()
{
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("persons");
    QTest::newRow("none") << "" << 1;
    QTest::newRow("named") << "Frau Meier" << 2;
    QTest::newRow("single blank") << " " << 2;
}

void tst_ConversionRun::secondContactPerson()
{
    QFETCH(QString, second);
    QFETCH(int, persons);
    RunFixture fx;
    AddressFields a = address(QStringLiteral("10"));
    a.second = second;
    fx.setAddresses({a.line()});
    QCOMPARE(fx.run(), RunOutcome::Completed);
    QCOMPARE(fx.db.count(QStringLiteral("Ansprechpartner")), persons);
    QCOMPARE(
        fx.db
            .rows(QStringLiteral("SELECT AdffContactId FROM AddrFreiFelder ORDER BY AdffContactId"))
            .size(),
        persons);
    if (persons == 2) {
        QCOMPARE(fx.db.rows(QStringLiteral(
                     "SELECT AnspAnrede, AnspName, AnspBriefanrede, AnspVorname, "
                     "AnspTelPrivat, AnspTelGesch, AnspFax, AnspZusatztext, CreateBy "
                     "FROM Ansprechpartner WHERE AnspContactID=2")),
                 QList<QVariantList>({{"Herr", second, QVariant(), QVariant(), QVariant(),
                                       QVariant(), QVariant(), QVariant(), "/10/"}}));
        QCOMPARE(
            fx.db.scalar(QStringLiteral("SELECT COUNT(DISTINCT RecordID) FROM Ansprechpartner"))
                .toInt(),
            2);
    }
}

void tst_ConversionRun::letterGreeting_data()
{
    QTest::addColumn<QString>("salutation");
    QTest::addColumn<QString>("surname");
    QTest::addColumn<QString>("greeting");
    QTest::newRow("Herr") << "Herr"
                          << "Müller"
                          << "Sehr geehrter Herr Müller";
    QTest::newRow("mixed case") << "hErR"
                                << "Müller"
                                << "Sehr geehrter Herr Müller";
    QTest::newRow("Herrn") << "Herrn"
                           << "Kurz"
                           << "Sehr geehrter Herr Kurz";
    QTest::newRow("Frau Dr.") << "Frau Dr."
                              << "Lang"
                              << "Sehr geehrte Frau Lang";
    QTest::newRow("FRAU") << "FRAU"
                          << "Lang"
                          << "Sehr geehrte Frau Lang";
    QTest::newRow("Hr.") << "Hr."
                         << "Kurz"
                         << "Sehr geehrte Damen und Herren";
    QTest::newRow("Firma") << "Firma"
                           << "Kurz GmbH"
                           << "Sehr geehrte Damen und Herren";
    QTest::newRow("Fräulein") << "Fräulein"
                              << "Kurz"
                              << "Sehr geehrte Damen und Herren";
    QTest::newRow("empty") << ""
                           << "Kurz"
                           << "Sehr geehrte Damen und Herren";
    QTest::newRow("no surname") << "Herr"
                                << ""
                                << "Sehr geehrter Herr ";
    QTest::newRow("leading blank") << " Herr"
                                   << "Kurz"
                                   << "Sehr geehrte Damen und Herren";
}

void tst_ConversionRun::letterGreeting()
{
    QFETCH(QString, salutation);
    QFETCH(QString, surname);
    QFETCH(QString, greeting);
    QCOMPARE(morv::letterGreeting(salutation, surname), greeting);
}

void tst_ConversionRun::postcodeIsCutToTen()
{
    RunFixture fx;
    AddressFields longCode = address(QStringLiteral("1"));
    longCode.postcode = QStringLiteral("123456789012");
    AddressFields blanks = address(QStringLiteral("2"));
    blanks.postcode = QStringLiteral("D-1234");
    blanks.street = QStringLiteral("  Weg 2 ");
    blanks.search = QString();
    fx.setAddresses({longCode.line(), blanks.line()});
    QCOMPARE(fx.run(), RunOutcome::Completed);
    QCOMPARE(
        fx.db.rows(QStringLiteral(
            "SELECT AdrePlz, AdreStrasse, AdreSearchField FROM Adress ORDER BY AdreAddrId")),
        QList<QVariantList>({{"1234567890", "Hauptstr. 1", "MUSTER"}, {"D-1234", "  Weg 2 ", ""}}));
}

void tst_ConversionRun::dosUmlautsAreDecoded()
{
    RunFixture fx;
    // Bytes as the DOS export writes them: 0x81 ü, 0x84 ä, 0x94 ö, 0xE1 ß; 0xE4 is already ä.
    QByteArray line = exportLine({QStringLiteral("7"), QString(), QString(),
                                  QStringLiteral("MUELLER"), QStringLiteral("Herr"),
                                  QStringLiteral("Hans"), QStringLiteral("M\x81ller"), QString(),
                                  QStringLiteral("Stra\xE1"
                                                 "e"),
                                  QStringLiteral("1"), QStringLiteral("K\x94ln \xE4"), QString(),
                                  QString(), QString(), QString()});
    fx.setAddresses({line});
    QCOMPARE(fx.run(), RunOutcome::Completed);
    QCOMPARE(fx.db.rows(QStringLiteral("SELECT AdreStrasse, AdreOrt FROM Adress")),
             QList<QVariantList>({{QStringLiteral("Straße"), QStringLiteral("Köln ä")}}));
    QCOMPARE(fx.db.scalar(QStringLiteral("SELECT AnspBriefanrede FROM Ansprechpartner")),
             QVariant(QStringLiteral("Sehr geehrter Herr Müller")));
}

void tst_ConversionRun::existingRowsAreKept()
{
    RunFixture fx;
    fx.db.exec(QStringLiteral(
        "INSERT INTO AddrFreiFelder (AdffAddrId, AdffContactId, AdffFeld1, CreateBy, RecordID) "
        "VALUES (20, 1, 'alt', 'ORB', 1)"));
    fx.db.exec(
        QStringLiteral("INSERT INTO AddrFreiFelder (AdffAddrId, AdffContactId, CreateBy, RecordID) "
                       "VALUES (21, 2, 'ORB', 2)"));
    fx.db.exec(QStringLiteral(
        "INSERT INTO AddrToComp (AdtCCompId, AdtCAdreAddrId, AdtCDefPaymCond, CreateBy, RecordID) "
        "VALUES (3, 20, 5, 'ORB', 1)"));
    fx.db.exec(
        QStringLiteral("INSERT INTO AddrToComp (AdtCCompId, AdtCAdreAddrId, CreateBy, RecordID) "
                       "VALUES (4, 21, 'ORB', 2)"));
    fx.db.exec(QStringLiteral("INSERT INTO Banks (BankAddrID, BankName, CreateBy, RecordID) "
                              "VALUES (20, 'Sparkasse', 'ORB', 1)"));
    fx.setAddresses({address(QStringLiteral("20")).line(), address(QStringLiteral("21")).line()});
    QCOMPARE(fx.run(), RunOutcome::Completed);

    QCOMPARE(fx.db.rows(QStringLiteral(
                 "SELECT AdffAddrId, AdffContactId, AdffFeld1, CreateBy FROM AddrFreiFelder "
                 "ORDER BY AdffAddrId, AdffContactId")),
             QList<QVariantList>(
                 {{20, 1, "alt", "ORB"}, {21, 1, QVariant(), "/21/"}, {21, 2, QVariant(), "ORB"}}));
    QCOMPARE(fx.db.rows(QStringLiteral(
                 "SELECT AdtCCompId, AdtCAdreAddrId, AdtCDefPaymCond, CreateBy FROM AddrToComp "
                 "ORDER BY AdtCAdreAddrId, AdtCCompId")),
             QList<QVariantList>({{3, 20, 5, "ORB"}, {3, 21, 0, "/3/21/"}, {4, 21, 0, "ORB"}}));
    QCOMPARE(fx.db.rows(QStringLiteral(
                 "SELECT BankAddrID, BankName, CreateBy FROM Banks ORDER BY BankAddrID")),
             QList<QVariantList>({{20, "Sparkasse", "ORB"}, {21, "keine Bankverbindung", "/21/"}}));
    // The contact person is added all the same.
    QCOMPARE(fx.db.count(QStringLiteral("Ansprechpartner")), 2);
}

void tst_ConversionRun::notNumericKeyBeeps()
{
    RunFixture fx;
    fx.setAddresses({address(QStringLiteral("12a")).line(), address(QString()).line(),
                     address(QStringLiteral("99999999999")).line(),
                     address(QStringLiteral("5")).line()});
    QCOMPARE(fx.run(), RunOutcome::Completed);
    QCOMPARE(fx.host.user.beeps, 3);
    QCOMPARE(fx.host.log, QStringList({header, QStringLiteral("Konvertiert wird Adresse mit ID 5"),
                                       vehicleHeader, noVehicles}));
    QCOMPARE(fx.host.countA, QStringLiteral("1"));
    QCOMPARE(fx.host.skipped.size(), 3);
    QCOMPARE(fx.host.skipped.at(1).lineNumber, 2);
    QCOMPARE(fx.host.skipped.at(1).reason, SkipReason::KeyNotNumeric);
}

void tst_ConversionRun::emptyLineEndsTheRun()
{
    RunFixture fx;
    fx.addForeignAddress(9);
    fx.setAddresses({address(QStringLiteral("1")).line(), address(QStringLiteral("9")).line(),
                     QByteArray(), address(QStringLiteral("2")).line()});
    fx.setVehicles({VehicleFields{QStringLiteral("1")}.line()});
    QCOMPARE(fx.run(), RunOutcome::Failed);
    QCOMPARE(fx.host.reports.size(), 1);
    QCOMPARE(fx.host.reports.first().module, QStringLiteral("frmMainMorv"));
    QCOMPARE(fx.host.reports.first().procedure, QStringLiteral("cmdConvert_Click"));
    QVERIFY(fx.host.user.messages.isEmpty());
    QCOMPARE(fx.host.log,
             QStringList({header, QStringLiteral("Konvertiert wird Adresse mit ID 1")}));
    QCOMPARE(fx.host.countA, QStringLiteral("1"));
    QVERIFY(fx.noVehicles.lines.isEmpty());
    QVERIFY(!fx.host.running);
    QCOMPARE(fx.host.user.cursorStates, QList<bool>({true, false}));
    QCOMPARE(wholeAddresses(fx.db, 3), 1);
}

void tst_ConversionRun::noActiveStaff()
{
    RunFixture fx;
    fx.db.exec(QStringLiteral("UPDATE Staff SET StafActive=0"));
    fx.db.addStaff(78, 4, true);
    fx.host.countA = QStringLiteral("12");
    fx.host.log = QStringList({QStringLiteral("alt")});
    fx.setAddresses({address(QStringLiteral("1")).line()});
    QCOMPARE(fx.run(), RunOutcome::NotStarted);
    QCOMPARE(fx.host.log,
             QStringList({QStringLiteral("Es konnte kein Default Mitarbeiter ermittelt werden, "
                                         "konvertierung nicht möglich...")}));
    QCOMPARE(fx.host.countA, QStringLiteral("0"));
    QCOMPARE(fx.host.countF, QStringLiteral("0"));
    QVERIFY(fx.host.user.messages.isEmpty());
    QVERIFY(fx.host.user.cursorStates.isEmpty());
    QCOMPARE(fx.db.count(QStringLiteral("Adress")), 0);
    QVERIFY(!QFileInfo::exists(fx.db.folder() + QStringLiteral("/addrtemp")));
}

void tst_ConversionRun::failedInputCheckChangesNothing()
{
    RunFixture fx;
    fx.host.inputValid = false;
    fx.host.countA = QStringLiteral("12");
    fx.host.log = QStringList({QStringLiteral("alt")});
    fx.setAddresses({address(QStringLiteral("1")).line()});
    QCOMPARE(fx.run(), RunOutcome::NotStarted);
    QCOMPARE(fx.host.countA, QStringLiteral("12"));
    QCOMPARE(fx.host.log, QStringList({QStringLiteral("alt")}));
    QCOMPARE(fx.db.count(QStringLiteral("Adress")), 0);
}

void tst_ConversionRun::failureAtEveryStatementLeavesWholeLines_data()
{
    QTest::addColumn<FailAtStatement::Mode>("mode");
    QTest::addColumn<ConversionRun::Conversion>("conversion");
    using Mode = FailAtStatement::Mode;
    const auto lineByLine = ConversionRun::Conversion::LineByLine;
    const auto inSets = ConversionRun::Conversion::InSets;
    const struct {
        const char* name;
        Mode mode;
        ConversionRun::Conversion conversion;
        bool onServer; // a database made anew for every statement costs a server its time
    } rows[] = {
        {"line by line, one statement fails", Mode::Statement, lineByLine, false},
        {"in sets, one statement fails", Mode::Statement, inSets, true},
        // Nothing more reaches the database, the roll back neither: the batch is gone, and
        // the counter shows what is stored.
        {"line by line, the connection is lost", Mode::EveryLater, lineByLine, false},
        {"in sets, the connection is lost", Mode::EveryLater, inSets, true},
        // PostgreSQL's rule, which its server keeps by itself: the transaction takes nothing but
        // a roll back to a savepoint.
        {"line by line, the transaction is aborted", Mode::TransactionAborted, lineByLine, true},
        {"in sets, the transaction is aborted", Mode::TransactionAborted, inSets, true},
        // SQL Server's deadlock victim: the batch is done again and the run completes.
        {"line by line, the server rolls the transaction back", Mode::TransactionLost, lineByLine,
         false},
        {"in sets, the server rolls the transaction back", Mode::TransactionLost, inSets, true},
    };
    for (const auto& row : rows) {
        if (row.onServer || !TestDatabase::onServer())
            QTest::newRow(row.name) << row.mode << row.conversion;
    }
}

void tst_ConversionRun::failureAtEveryStatementLeavesWholeLines()
{
    QFETCH(FailAtStatement::Mode, mode);
    QFETCH(ConversionRun::Conversion, conversion);
    // Three lines: one free with two contact persons, one deferred and re-keyed, one free.
    AddressFields withSecond = address(QStringLiteral("1"));
    withSecond.second = QStringLiteral("Frau Meier");
    const QList<QByteArray> lines{withSecond.line(), address(QStringLiteral("9")).line(),
                                  address(QStringLiteral("2")).line()};
    int total = 0;
    {
        RunFixture fx;
        fx.conversion = conversion;
        fx.addForeignAddress(9);
        fx.setAddresses(lines);
        FailAtStatement counter;
        fx.connection->setObserver(&counter);
        QCOMPARE(fx.run(), RunOutcome::Completed);
        total = counter.seen();
    }
    QVERIFY(total > 10);
    const bool connectionLost = mode == FailAtStatement::Mode::EveryLater;
    for (int n = 1; n <= total; ++n) {
        RunFixture fx;
        fx.conversion = conversion;
        fx.gapBetweenBatches = 0;
        fx.addForeignAddress(9);
        fx.setAddresses(lines);
        FailAtStatement fail(*fx.connection);
        fail.arm(n, mode);
        // The lines stored before the failing one, which must stay; and whether the passes had
        // begun, or the run's preparation failed.
        int storedBefore = 0;
        bool passesBegun = false;
        fail.onFire = [&] {
            storedBefore = fx.host.countA.toInt();
            passesBegun =
                fx.host.log.contains(QStringLiteral("*** Adressen werden konvertiert ***"));
        };
        const RunOutcome outcome = fx.run();
        fx.connection->setObserver(nullptr);
        if (connectionLost)
            fx.connection = fx.db.open(); // the next run connects anew
        const QString failed = fail.statements.value(n - 1);
        const QByteArray where = QStringLiteral("statement %1 (%2)").arg(n).arg(failed).toUtf8();
        const int whole = wholeAddresses(fx.db, 3);
        QVERIFY2(whole >= 0, "half-written line at " + where);
        QVERIFY2(fx.host.countA == QString::number(whole),
                 where + ": counter " + fx.host.countA.toUtf8() + ", whole " +
                     QByteArray::number(whole));
        // The lines told to the front end as imported are those stored.
        const qsizetype told = std::count_if(
            fx.host.decided.cbegin(), fx.host.decided.cend(), [](const LineResult& line) {
                return line.outcome == LineOutcome::Imported || line.outcome == LineOutcome::NewKey;
            });
        QVERIFY2(told == whole, where + ": told " + QByteArray::number(told));
        QVERIFY(!fx.host.running);
        QVERIFY(fx.host.user.messages.size() == (outcome == RunOutcome::Completed ? 1 : 0));
        const qsizetype repeats =
            std::count_if(fx.host.log.cbegin(), fx.host.log.cend(), [](const QString& text) {
                return text.startsWith(QLatin1String("Sperrkonflikt"));
            });
        // The run's preparation is no batch to do again, nor the server's lock that keeps other
        // conversions off while the passes go on.
        const bool batch = passesBegun && !failed.contains(QLatin1String("advisory"));
        if (mode == FailAtStatement::Mode::TransactionLost && batch) {
            // Lost to another client's locks: done again, once.
            QVERIFY2(outcome == RunOutcome::Completed && fx.host.reports.isEmpty(), where);
            QVERIFY2(repeats == 1, where);
            QCOMPARE(whole, 3);
            continue;
        }
        QVERIFY2(repeats == 0, where);
        if (outcome == RunOutcome::Completed) {
            // Only a set met the failure: its lines, one by one, met none.
            QVERIFY2(conversion == ConversionRun::Conversion::InSets && !connectionLost, where);
            QVERIFY2(fx.host.reports.isEmpty() && whole == 3, where);
            continue;
        }
        QVERIFY2(fx.host.reports.size() == 1, where);
        QCOMPARE(fx.host.reports.first().procedure, QStringLiteral("cmdConvert_Click"));
        // The batch's lines before the failing one stay, unless the failure lies in what ends
        // one line and begins the next, or nothing reaches the database any more.
        const bool boundary = failed.startsWith(QLatin1String("SAVEPOINT")) ||
                              failed.startsWith(QLatin1String("COMMIT"));
        if (!connectionLost && !(boundary && mode == FailAtStatement::Mode::TransactionAborted))
            QVERIFY2(whole >= storedBefore, where + ": stored before " +
                                                QByteArray::number(storedBefore) + ", kept " +
                                                QByteArray::number(whole));
        // The next run completes the job.
        QCOMPARE(fx.run(), RunOutcome::Completed);
        QCOMPARE(wholeAddresses(fx.db, 3), 3);
        QCOMPARE(fx.db.count(QStringLiteral("Ansprechpartner")), 4);
    }
}

void tst_ConversionRun::failedCommitClaimsNothingOfItsBatch_data()
{
    QTest::addColumn<ConversionRun::Conversion>("conversion");
    QTest::addColumn<FailAtStatement::Mode>("mode");
    const auto lineByLine = ConversionRun::Conversion::LineByLine;
    const auto inSets = ConversionRun::Conversion::InSets;
    QTest::newRow("refused, line by line") << lineByLine << FailAtStatement::Mode::Statement;
    QTest::newRow("refused, in sets") << inSets << FailAtStatement::Mode::Statement;
    QTest::newRow("stored, the answer lost with the connection, line by line")
        << lineByLine << FailAtStatement::Mode::CommittedThenLost;
    QTest::newRow("stored, the answer lost with the connection, in sets")
        << inSets << FailAtStatement::Mode::CommittedThenLost;
}

// The batch's COMMIT fails: whether the database stored the batch or not, the counter, the
// report and the statistics claim none of its lines, and a COMMIT is never tried again. Where
// the connection died with it, the run names the lines a later run settles.
void tst_ConversionRun::failedCommitClaimsNothingOfItsBatch()
{
    QFETCH(ConversionRun::Conversion, conversion);
    QFETCH(FailAtStatement::Mode, mode);
    const bool stored = mode == FailAtStatement::Mode::CommittedThenLost;
    RunFixture fx;
    fx.conversion = conversion;
    fx.linesPerSet = 2;
    fx.setAddresses({address(QStringLiteral("1")).line(), address(QStringLiteral("2")).line(),
                     address(QStringLiteral("3")).line()});
    FailAtStatement fail(*fx.connection);
    fail.armAtBatchCommit(mode);

    QCOMPARE(fx.run(), RunOutcome::Failed);
    fx.connection->setObserver(nullptr);

    QVERIFY(fail.fired());
    QCOMPARE(wholeAddresses(fx.db, 3), stored ? 3 : 0);
    QCOMPARE(fx.host.countA, QStringLiteral("0"));
    QVERIFY(fx.host.decided.isEmpty());
    QCOMPARE(fx.statistics.addressPass1.imported, 0);
    QCOMPARE(fx.host.reports.size(), 1);
    const QString description = fx.host.reports.first().description;
    const QString unknown =
        QStringLiteral("Ob der letzte Block gespeichert wurde, ist unbekannt: Zeilen 1 bis 3 von "
                       "%1; ein neuer Lauf mit denselben Dateien klärt es.")
            .arg(QDir::toNativeSeparators(fx.host.addresses));
    if (stored) {
        QCOMPARE(fx.host.log.last(), unknown);
        QVERIFY2(description.startsWith(
                     QLatin1String("Ob die Transaktion gespeichert wurde, ist unbekannt")),
                 qPrintable(description));
    } else {
        QVERIFY(!fx.host.log.contains(unknown));
        QVERIFY2(description.contains(QLatin1String("Eingespeister Fehler bei: COMMIT")),
                 qPrintable(description));
    }
    // A batch's commit is no line's doing.
    QVERIFY2(!description.contains(QLatin1String("Zeile")), qPrintable(description));

    // The next run, on a connection of its own, settles the lines.
    fx.connection = fx.db.open();
    fx.host.decided.clear();
    QCOMPARE(fx.run(), RunOutcome::Completed);
    QCOMPARE(wholeAddresses(fx.db, 3), 3);
    QCOMPARE(fx.host.countA, stored ? QStringLiteral("0") : QStringLiteral("3"));
    QCOMPARE(fx.host.decided.size(), 3);
    for (const LineResult& line : std::as_const(fx.host.decided))
        QCOMPARE(line.outcome, stored ? LineOutcome::ConvertedBefore : LineOutcome::Imported);
}

// What a commit stored is told before the connection tidies up after it (PostgreSQL's
// statistics and plans), so that a process that dies during the tidying up has told it.
void tst_ConversionRun::batchIsToldBeforeTheConnectionTidiesUp()
{
    if (!TestDatabase::onServer())
        QSKIP("the embedded database tidies up (a checkpoint) after thousands of pages");
    RunFixture fx;
    fx.setAddresses({address(QStringLiteral("1")).line(), address(QStringLiteral("2")).line()});
    struct Tidying : StatementObserver {
        RunFixture* fx = nullptr;
        QStringList seen;
        void beforeStatement(const QString&) override {}
        void beforeHousekeeping(const QString& sql) override
        {
            const qsizetype told = std::count_if(
                fx->host.decided.cbegin(), fx->host.decided.cend(),
                [](const LineResult& line) { return line.outcome == LineOutcome::Imported; });
            seen << QStringLiteral("%1: told %2, stored %3")
                        .arg(sql.section(u' ', 0, 1))
                        .arg(told)
                        .arg(wholeAddresses(fx->db, 3));
        }
    } tidying;
    tidying.fx = &fx;
    fx.connection->setObserver(&tidying);

    QCOMPARE(fx.run(), RunOutcome::Completed);

    QVERIFY(!tidying.seen.isEmpty());
    for (const QString& seen : std::as_const(tidying.seen))
        QVERIFY2(seen.endsWith(QLatin1String("told 2, stored 2")), qPrintable(seen));
}

void tst_ConversionRun::unwritableWorkFolderEndsTheRun()
{
    // A work folder that is a file: addrtemp cannot be created there, for root as well.
    RunFixture fx;
    const QString notAFolder = fx.db.folder() + QStringLiteral("/plain-file");
    writeFile(notAFolder, "x");
    fx.host.folder = notAFolder;
    fx.setAddresses({address(QStringLiteral("1")).line()});
    QCOMPARE(fx.run(), RunOutcome::Failed);
    QCOMPARE(fx.host.reports.size(), 1);
    QVERIFY(fx.host.reports.first().description.contains(QStringLiteral("addrtemp")));
    QCOMPARE(fx.db.count(QStringLiteral("Adress")), 0);
    QVERIFY(!fx.host.running);
}

void tst_ConversionRun::reportNamesFileAndLine_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<ExportFile>("file");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("description");
    QTest::newRow("short address line")
        << "short" << ExportFile::Addresses << 2 << "Zeile 2: nur 3 von 15 Feldern";
    QTest::newRow("empty address line")
        << "empty" << ExportFile::Addresses << 2 << "Zeile 2: nur 0 von 15 Feldern";
    QTest::newRow("database fails at an address")
        << "database" << ExportFile::Addresses << 2 << "Eingespeister Fehler bei: ";
    QTest::newRow("database fails at a deferred address")
        << "deferred" << ExportFile::Deferral << 1 << "Eingespeister Fehler bei: ";
    QTest::newRow("database refuses a vehicle")
        << "vehicle" << ExportFile::Vehicles << 2 << "Zeile abgewiesen";
}

void tst_ConversionRun::reportNamesFileAndLine()
{
    QFETCH(QString, fault);
    QFETCH(ExportFile, file);
    QFETCH(int, line);
    QFETCH(QString, description);
    RefusingVehicles refusing;
    RunFixture fx(&refusing);
    // The failure is planted when a line logs, which a set of lines does only once its rows
    // are stored; the lines go one by one here. A set hands a failing line to this path.
    fx.conversion = ConversionRun::Conversion::LineByLine;
    FailAtStatement fail;
    fx.connection->setObserver(&fail);
    QList<QByteArray> lines{address(QStringLiteral("1")).line()};
    if (fault == QLatin1String("short"))
        lines.append(QByteArrayLiteral("\"2\",\"x\",\"y\""));
    else if (fault == QLatin1String("empty"))
        lines.append(QByteArray());
    else
        lines.append(address(QStringLiteral("2")).line());
    if (fault == QLatin1String("database")) {
        fx.host.onLog = [&fail](const QString& text) {
            if (text == QLatin1String("Konvertiert wird Adresse mit ID 2"))
                fail.arm(1);
        };
    } else if (fault == QLatin1String("deferred")) {
        fx.addForeignAddress(2);
        // The deferred line is the first of the second pass, whose output is held until the
        // line ends: it fails at its first statement.
        fx.host.onProgress = [&fail](int phase) {
            if (phase == 2)
                fail.arm(1);
        };
    }
    fx.setAddresses(lines);
    fx.setVehicles(
        {VehicleFields{QStringLiteral("1")}.line(), VehicleFields{QStringLiteral("2")}.line()});

    QCOMPARE(fx.run(), RunOutcome::Failed);
    fx.connection->setObserver(nullptr);
    QCOMPARE(fx.host.reports.size(), 1);
    const QString path = file == ExportFile::Addresses ? fx.host.addresses
                         : file == ExportFile::Vehicles
                             ? fx.host.vehicles
                             : fx.db.folder() + QStringLiteral("/addrtemp");
    const QString reported = fx.host.reports.first().description;
    QVERIFY2(reported.contains(description), qPrintable(reported));
    QVERIFY2(
        reported.endsWith(
            QStringLiteral(" (Datei %1, Zeile %2)").arg(QDir::toNativeSeparators(path)).arg(line)),
        qPrintable(reported));
}

namespace {

// 35 addresses, and a host that throws the failure when it hears from the run the nth time.
void addressesAndAnEnd(RunFixture& fx, int nth, const Failure& failure)
{
    QList<QByteArray> lines;
    for (int key = 1; key <= 35; ++key)
        lines << address(QString::number(key)).line();
    fx.setAddresses(lines);
    fx.host.onProgress = [heard = 0, nth, failure](int) mutable {
        if (++heard == nth)
            throw failure;
    };
}

// Every line stored has its log line and its row in the migration report, and the counter
// shows them; answers how many.
int storedLinesAreTold(const RunFixture& fx)
{
    const int stored = wholeAddresses(fx.db, 3);
    [&] {
        QVERIFY(stored > 0);
        QCOMPARE(fx.host.countA, QString::number(stored));
        for (const QVariantList& row : fx.db.rows(QStringLiteral(
                 "SELECT AdreAddrId FROM Adress WHERE CreateBy LIKE '/%' ORDER BY AdreAddrId"))) {
            const qint32 key = row.first().toInt();
            QVERIFY2(
                fx.host.log.contains(QStringLiteral("Konvertiert wird Adresse mit ID %1").arg(key)),
                qPrintable(QString::number(key)));
            QVERIFY2(std::any_of(fx.host.decided.cbegin(), fx.host.decided.cend(),
                                 [key](const LineResult& line) {
                                     return line.orbKey == key &&
                                            line.outcome == LineOutcome::Imported;
                                 }),
                     qPrintable(QString::number(key)));
        }
        QCOMPARE(fx.host.decided.size(), stored);
    }();
    return stored;
}

} // namespace

void tst_ConversionRun::frontEndGoingDuringASet_data()
{
    addConversionRows();
}

// The window closes while a run is active: the run ends where the host next hears from it.
// Every line stored by then has its log line and its row in the migration report.
void tst_ConversionRun::frontEndGoingDuringASet()
{
    QFETCH(ConversionRun::Conversion, conversion);
    RunFixture fx;
    fx.conversion = conversion;
    fx.linesPerSet = 10;
    addressesAndAnEnd(fx, 2,
                      Failure(FailureNumber::Runtime, QStringLiteral("Das Programm wird beendet")));

    QCOMPARE(fx.run(), RunOutcome::Failed);

    storedLinesAreTold(fx);
}

void tst_ConversionRun::stopAskedFor_data()
{
    addConversionRows();
}

// The person asks the run to stop (Ctrl+C): it ends where the host next hears from it, between
// two units, as a failure there would, without a report: every line done is stored with its log
// line and report row, the lock is free, and a second run completes the job.
void tst_ConversionRun::stopAskedFor()
{
    QFETCH(ConversionRun::Conversion, conversion);
    RunFixture fx;
    fx.conversion = conversion;
    fx.linesPerSet = 5;
    fx.linesPerCommit = 10;
    addressesAndAnEnd(
        fx, 5, Failure(FailureNumber::Interrupted, QStringLiteral("Abgebrochen auf Wunsch")));

    QCOMPARE(fx.run(), RunOutcome::Stopped);

    QVERIFY(fx.host.reports.isEmpty());
    QCOMPARE(fx.host.log.last(), QStringLiteral("Konvertierung abgebrochen"));
    // Heard before each line, or after each set.
    const int stored = storedLinesAreTold(fx);
    QCOMPARE(fx.db.count(QStringLiteral("Adress")), stored);
    QCOMPARE(stored, conversion == ConversionRun::Conversion::LineByLine ? 4 : 25);
    QCOMPARE(fx.statistics.addressPass1.imported, stored);
    QVERIFY(ConversionLock::forConnection(*fx.connection)->tryLock());

    fx.host.onProgress = {};
    QCOMPARE(fx.run(), RunOutcome::Completed);
    QCOMPARE(wholeAddresses(fx.db, 3), 35);
    QCOMPARE(fx.statistics.addressPass1.convertedBefore, stored);
}

void tst_ConversionRun::otherClientWaitsForALookedUpKey_data()
{
    QTest::addColumn<ConversionRun::Conversion>("conversion");
    QTest::newRow("in sets") << ConversionRun::Conversion::InSets;
    QTest::newRow("line by line") << ConversionRun::Conversion::LineByLine;
}

// On a server another client may add addresses while a run goes on. Once a batch has looked
// up an export key and found it free, no other client may take it before the batch's insert,
// also in the connection's first batch, which has no tables to lock at its start.
void tst_ConversionRun::otherClientWaitsForALookedUpKey()
{
    if (!TestDatabase::onServer())
        QSKIP("The embedded database has one write lock for the whole file");
    QFETCH(ConversionRun::Conversion, conversion);
    RunFixture fx;
    fx.conversion = conversion;
    fx.setAddresses({address(QStringLiteral("5")).line(), address(QStringLiteral("6")).line()});
    auto other = fx.db.open();
    other->execute(QStringLiteral("SET lock_timeout = 200"), {});

    // Right after the run's first key lookup within a batch, the other client tries to add
    // the export's second key.
    struct OtherClient : StatementObserver {
        DbConnection* run = nullptr;
        DbConnection* other = nullptr;
        bool lookedUp = false;
        std::optional<bool> refused;
        void beforeStatement(const QString& sql) override
        {
            if (lookedUp && !refused) {
                try {
                    other->execute(QStringLiteral("INSERT INTO Adress (AdreAddrId, RecordID) "
                                                  "VALUES (6, 999999)"),
                                   {});
                    refused = false;
                } catch (const Failure&) {
                    refused = true;
                }
            }
            if (run->inTransaction() && sql.contains(QLatin1String("FROM Adress WHERE AdreAddrId")))
                lookedUp = true;
        }
    } client;
    client.run = fx.connection.get();
    client.other = other.get();
    fx.connection->setObserver(&client);
    QCOMPARE(fx.run(), RunOutcome::Completed);
    fx.connection->setObserver(nullptr);

    QVERIFY(client.refused.has_value());
    QVERIFY2(*client.refused, "the other client took a key the batch had found free");
    QCOMPARE(fx.statistics.addressPass1.imported, 2);
}

// The first set of a batch, which looks up before it holds the write lock, is not done a
// second time under it: on the embedded database no one else has committed since its lookups
// began, and on a server a batch after one that wrote takes the lock with its first set. Only
// the run's first set on a server, with no batch before it, decides again under the lock.
void tst_ConversionRun::setThatBeginsABatchDecidesOnce()
{
    RunFixture fx;
    fx.linesPerSet = 2;
    fx.linesPerCommit = 2;
    fx.setAddresses({address(QStringLiteral("10")).line(), address(QStringLiteral("11")).line(),
                     address(QStringLiteral("12")).line(), address(QStringLiteral("13")).line(),
                     address(QStringLiteral("14")).line(), address(QStringLiteral("15")).line()});
    FailAtStatement seen;
    fx.connection->setObserver(&seen);

    QCOMPARE(fx.run(), RunOutcome::Completed);
    fx.connection->setObserver(nullptr);
    QCOMPARE(fx.statistics.addressPass1.imported, 6);
    const auto keyLookups =
        std::count_if(seen.statements.cbegin(), seen.statements.cend(), [](const QString& sql) {
            return sql.contains(QLatin1String("FROM Adress WHERE AdreAddrId"));
        });
    QCOMPARE(keyLookups, TestDatabase::onServer() ? 4 : 3);
}

QTEST_GUILESS_MAIN(tst_ConversionRun)
#include "tst_ConversionRun.moc"
