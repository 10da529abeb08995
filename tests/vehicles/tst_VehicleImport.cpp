#include "FailAtStatement.h"
#include "RepeatedLines.h"
#include "RunFixture.h"
#include "VehicleImport.h"

#include <QFileInfo>
#include <QTest>

Q_DECLARE_METATYPE(morv::test::VehicleFields)

namespace morv::test {

namespace {

const QString vehicleSection = QStringLiteral("*** Fahrzeuge werden konvertiert ***");
const QString importing = QStringLiteral("Importiere Fahrzeug ");
const QString importedBefore = QStringLiteral("Fahrzeug ");
const QString importedBeforeEnd = QStringLiteral(" wurde schon importiert...");
const QString finalText = QStringLiteral("Daten erfogreich importiert !");
const QString stampTime = QStringLiteral("2003-03-03 14:05:00");
const QString runDate = QStringLiteral("2003-03-03");
const QString changeBy = QStringLiteral("MORVELAN2ORB");

// Stands for NULL in stored rows, so that a NULL never passes for an empty text.
const QString nullText = QStringLiteral("<NULL>");

const QStringList vehicleTables = {
    QStringLiteral("Fahrzeuge"), QStringLiteral("Fahrzeuge_und_Personen"),
    QStringLiteral("Kilometerstand"), QStringLiteral("Fahr_Freifelder")};
const QStringList addressTables = {QStringLiteral("Adress"), QStringLiteral("Ansprechpartner"),
                                   QStringLiteral("AddrFreiFelder"), QStringLiteral("AddrToComp"),
                                   QStringLiteral("Banks")};

// A DebiAddr line with the given key and, where given, a second contact person.
QByteArray addressLine(const QString& key, const QString& second = QString())
{
    AddressFields fields;
    fields.key = key;
    fields.second = second;
    return fields.line();
}

QString marker(const VehicleFields& v)
{
    return u'/' + v.owner + u'/' + v.plate + u'/' + v.chassis + u'/';
}

// The one row a query gives, as texts.
QStringList rowOf(const TestDatabase& db, const QString& sql, const QVariantList& parameters = {})
{
    const QList<QVariantList> rows = db.rows(sql, parameters);
    if (rows.size() != 1)
        return {QStringLiteral("<%1 rows>").arg(rows.size())};
    QStringList texts;
    for (const QVariant& v : rows.first())
        texts.append(v.isNull() ? nullText : v.toString());
    return texts;
}

// What the run logged from the vehicle section on, without the section line.
QStringList vehicleLog(const QStringList& log)
{
    const qsizetype at = log.indexOf(vehicleSection);
    if (at < 0)
        return {QStringLiteral("<no vehicle section>")};
    return log.mid(at + 1);
}

// The rows of one vehicle in its four tables, each found by the marker and tied to the
// vehicle row by its key: {1, 1, 1, 1} for a whole vehicle, {0, 0, 0, 0} for none.
QList<int> vehicleRows(const TestDatabase& db, const QString& marker)
{
    const QString ofVehicle =
        QStringLiteral(" IN (SELECT FahrFahrzeugID FROM Fahrzeuge WHERE CreateBy=?)");
    const QVariantList twice{marker, marker};
    return {
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM Fahrzeuge WHERE CreateBy=?"), {marker})
            .toInt(),
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM Fahrzeuge_und_Personen WHERE CreateBy=? "
                                 "AND FaPeFahrzeugID") +
                      ofVehicle,
                  twice)
            .toInt(),
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM Kilometerstand WHERE CreateBy=? "
                                 "AND KmstFahrzeugID") +
                      ofVehicle,
                  twice)
            .toInt(),
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM Fahr_Freifelder WHERE CreateBy=? "
                                 "AND FaffFahrzeugID") +
                      ofVehicle,
                  twice)
            .toInt(),
    };
}
const QList<int> wholeVehicle = {1, 1, 1, 1};
const QList<int> noVehicle = {0, 0, 0, 0};

// The rows of one address written under its export key, in the order of addressTables.
QList<int> addressRows(const TestDatabase& db, int key)
{
    const QString own = u'/' + QString::number(key) + u'/';
    const auto count = [&](const QString& sql, const QVariantList& parameters) {
        return db.scalar(sql, parameters).toInt();
    };
    return {
        count(QStringLiteral("SELECT COUNT(*) FROM Adress WHERE AdreAddrId=? AND CreateBy=?"),
              {key, own}),
        count(QStringLiteral(
                  "SELECT COUNT(*) FROM Ansprechpartner WHERE AnspAddrId=? AND CreateBy=?"),
              {key, own}),
        count(
            QStringLiteral("SELECT COUNT(*) FROM AddrFreiFelder WHERE AdffAddrId=? AND CreateBy=?"),
            {key, own}),
        count(QStringLiteral("SELECT COUNT(*) FROM AddrToComp WHERE AdtCAdreAddrId=? AND "
                             "AdtCCompId=3 AND CreateBy=?"),
              {key, QStringLiteral("/3") + own}),
        count(QStringLiteral("SELECT COUNT(*) FROM Banks WHERE BankAddrID=? AND CreateBy=?"),
              {key, own}),
    };
}

QList<int> tableCounts(const TestDatabase& db)
{
    QList<int> counts;
    for (const QString& table : addressTables + vehicleTables)
        counts.append(db.count(table));
    return counts;
}

QString listed(const QList<int>& counts)
{
    QStringList texts;
    for (int c : counts)
        texts.append(QString::number(c));
    return texts.join(u',');
}

// Two addresses, the first with a second contact person, and three vehicles, two of them of
// the first owner.
struct SmallExport {
    struct Address {
        int key;
        int contacts;
    };
    QList<Address> addresses = {{10, 2}, {20, 1}};
    QList<VehicleFields> vehicles = {
        VehicleFields{.owner = QStringLiteral("10")},
        VehicleFields{.owner = QStringLiteral("20"),
                      .plate = QStringLiteral("B-XY 9"),
                      .chassis = QStringLiteral("WDB2")},
        VehicleFields{.owner = QStringLiteral("10"),
                      .plate = QStringLiteral("HH-CD 7"),
                      .chassis = QStringLiteral("VF3")},
    };

    void writeTo(RunFixture& fx) const
    {
        fx.setAddresses({addressLine(QStringLiteral("10"), QStringLiteral("Frau Muster")),
                         addressLine(QStringLiteral("20"))});
        QList<QByteArray> lines;
        for (const VehicleFields& v : vehicles)
            lines.append(v.line());
        fx.setVehicles(lines);
    }

    QList<int> wholeAddress(const Address& a) const { return {1, a.contacts, a.contacts, 1, 1}; }
};

// One address or vehicle of an export after a run: whether the run began it (logged it as
// imported) and the rows it has against those of a whole one.
struct Stored {
    QString name;
    bool begun;
    QList<int> rows;
    QList<int> whole;
};

// Every item whole or without any row; none stored that the run did not begin; every item
// begun before the last one whole, and the last one too unless the failure may lie in it, or
// any of them when the batch they were in was lost.
QString brokenInOrder(const QList<Stored>& items, bool lastMayBeMissing, bool batchMayBeLost)
{
    qsizetype lastBegun = -1;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i).begun)
            lastBegun = i;
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Stored& item = items.at(i);
        const bool whole = item.rows == item.whole;
        const bool none = item.rows == QList<int>(item.rows.size(), 0);
        const bool mayBeMissing =
            !item.begun || batchMayBeLost || (lastMayBeMissing && i == lastBegun);
        if (!whole && (!none || !mayBeMissing))
            return QStringLiteral("%1 has rows %2").arg(item.name, listed(item.rows));
        if (!item.begun && !none)
            return QStringLiteral("%1 stored without being logged").arg(item.name);
    }
    return QString();
}

// What must hold after any run over the small export, however it ended: addresses and
// vehicles stored whole or not at all, nothing lost of those before the failing line (unless
// the failure lost the batch), and CountF counting exactly the whole vehicles. Empty when all
// holds.
QString brokenInvariant(const SmallExport& input, RunFixture& fx, bool batchMayBeLost = false)
{
    const QStringList& log = fx.host.log;
    QList<Stored> addresses;
    for (const SmallExport::Address& a : input.addresses) {
        addresses.append(
            {QStringLiteral("address %1").arg(a.key),
             log.contains(QStringLiteral("Konvertiert wird Adresse mit ID %1").arg(a.key)),
             addressRows(fx.db, a.key), input.wholeAddress(a)});
    }
    QList<Stored> vehicles;
    int whole = 0;
    for (const VehicleFields& v : input.vehicles) {
        vehicles.append({QStringLiteral("vehicle ") + marker(v),
                         log.contains(importing + marker(v)), vehicleRows(fx.db, marker(v)),
                         wholeVehicle});
        if (vehicles.last().rows == wholeVehicle)
            ++whole;
    }
    QString broken = brokenInOrder(addresses, !log.contains(vehicleSection), batchMayBeLost);
    if (broken.isEmpty())
        broken = brokenInOrder(vehicles, true, batchMayBeLost);
    if (broken.isEmpty() && fx.host.countF != QString::number(whole))
        broken = QStringLiteral("CountF %1 for %2 whole vehicles").arg(fx.host.countF).arg(whole);
    if (broken.isEmpty() && fx.host.running)
        broken = QStringLiteral("still flagged as running");
    return broken;
}

} // namespace

class TestVehicleImport : public QObject {
    Q_OBJECT

private slots:
    void importsVehicleWithItsRows();
    void findsOwnerByExportKey_data();
    void findsOwnerByExportKey();
    void ownerIsTheLowestAddressWithTheMarker_data();
    void ownerIsTheLowestAddressWithTheMarker();
    void ownerNotConverted_data();
    void ownerNotConverted();
    void unreadableLineSkipped_data();
    void unreadableLineSkipped();
    void sameMarkerImportedOnce_data();
    void sameMarkerImportedOnce();
    void plateInOtherCase_data();
    void plateInOtherCase();
    void apostropheInMarker();
    void makeAndType_data();
    void makeAndType();
    void firstRegistration_data();
    void firstRegistration();
    void secondRunImportsNothing();
    void secondRunNamesWhereEachLineWent_data();
    void secondRunNamesWhereEachLineWent();
    void failureAtEveryStatement_data();
    void failureAtEveryStatement();
};

void TestVehicleImport::importsVehicleWithItsRows()
{
    VehicleImport vehicles;
    RunFixture fx(&vehicles);
    // A vehicle entered by hand in Orb: the new key and the RecordID count on from it.
    fx.db.exec(QStringLiteral("INSERT INTO Fahrzeuge (FahrFahrzeugID, CreateBy, RecordID) "
                              "VALUES (500, 'ORB', 40)"));
    const VehicleFields vehicle{.owner = QStringLiteral("4711")};
    fx.setAddresses({addressLine(QStringLiteral("4711"))});
    fx.setVehicles({vehicle.line()});

    QCOMPARE(fx.run(), RunOutcome::Completed);

    const QString m = QStringLiteral("/4711/HH-AB 123/WVWZZZ1JZ3W000001/");
    QCOMPARE(marker(vehicle), m);
    QCOMPARE(vehicleLog(fx.host.log), QStringList{importing + m});
    QCOMPARE(
        rowOf(fx.db,
              QStringLiteral("SELECT FahrFahrzeugID, FahrArt, FahrHersteller, FahrTyp, FahrEZ, "
                             "FahrFahrgestellNummer, FahrFarbe, CreateDate, CreateBy, "
                             "ChangeDate, ChangeBy, RecordID FROM Fahrzeuge WHERE CreateBy=?"),
              {m}),
        (QStringList{"501", "-85", "VW", "Golf GTI", "1998-03-15", "WVWZZZ1JZ3W000001", "rot",
                     stampTime, m, stampTime, changeBy, "41"}));
    QCOMPARE(rowOf(fx.db, QStringLiteral(
                              "SELECT FAPEADDRID, FAPECONTACTID, FaPeFahrzeugID, FaPeVon, FaPeBis, "
                              "FaPeAktiv, FaPeBeziehungsFlag, FaPeKennzeichen, FaPeStaffId, "
                              "FaPeStaffCompanyId, FaPeCleanKennz, CreateDate, CreateBy, "
                              "ChangeDate, ChangeBy, RecordID FROM Fahrzeuge_und_Personen")),
             (QStringList{"4711", "1", "501", runDate, nullText, "1", "3", "HH-AB 123", "77", "3",
                          "HHAB123", stampTime, m, stampTime, changeBy, "1"}));
    QCOMPARE(rowOf(fx.db, QStringLiteral("SELECT KmstFahrzeugID, KmstDatum, KmstStandltTacho, "
                                         "KmstStand, CreateDate, CreateBy, ChangeDate, ChangeBy, "
                                         "RecordID FROM Kilometerstand")),
             (QStringList{"501", runDate, "0", "0", stampTime, m, stampTime, changeBy, "1"}));
    // The free fields themselves keep what the database gives a new row.
    QCOMPARE(rowOf(fx.db, QStringLiteral("SELECT FaffFahrzeugID, FaffFeld1, FaffFeld2, FaffFeld3, "
                                         "FaffZahl1, FaffDatum1, CreateDate, CreateBy, ChangeDate, "
                                         "ChangeBy, RecordID FROM Fahr_Freifelder")),
             (QStringList{"501", nullText, nullText, nullText, "0", nullText, stampTime, m,
                          stampTime, changeBy, "1"}));

    QCOMPARE(fx.host.countF, QStringLiteral("1"));
    QCOMPARE(fx.host.user.beeps, 0);
    QVERIFY(fx.host.reports.isEmpty());
    QCOMPARE(fx.host.user.messages.size(), 1);
    QCOMPARE(fx.host.user.messages.last().title, QStringLiteral("Info"));
    QCOMPARE(fx.host.user.messages.last().text, finalText);
    QCOMPARE(fx.host.user.messages.last().icon, MessageIcon::Information);
}

void TestVehicleImport::findsOwnerByExportKey_data()
{
    QTest::addColumn<QList<int>>("foreignKeys");
    QTest::addColumn<QString>("addressKey");
    QTest::addColumn<QString>("ownerKey");
    QTest::addColumn<int>("linkedAddress");

    QTest::newRow("export key") << QList<int>{} << "4711"
                                << "4711" << 4711;
    // Orb addresses of its own hold 417 and 811: pass 2 gives the address the next key, 812.
    QTest::newRow("re-keyed in pass 2") << QList<int>{417, 811} << "417"
                                        << "417" << 812;
    QTest::newRow("zeros in the vehicle file") << QList<int>{} << "815"
                                               << "00815" << 815;
    QTest::newRow("zeros in the address file") << QList<int>{} << "0815"
                                               << "815" << 815;
}

void TestVehicleImport::findsOwnerByExportKey()
{
    QFETCH(QList<int>, foreignKeys);
    QFETCH(QString, addressKey);
    QFETCH(QString, ownerKey);
    QFETCH(int, linkedAddress);

    VehicleImport vehicles;
    RunFixture fx(&vehicles);
    for (int key : foreignKeys)
        fx.addForeignAddress(key);
    const VehicleFields vehicle{.owner = ownerKey};
    fx.setAddresses({addressLine(addressKey)});
    fx.setVehicles({vehicle.line()});

    QCOMPARE(fx.run(), RunOutcome::Completed);

    QCOMPARE(vehicleLog(fx.host.log), QStringList{importing + marker(vehicle)});
    QCOMPARE(vehicleRows(fx.db, marker(vehicle)), wholeVehicle);
    QCOMPARE(fx.db.scalar(QStringLiteral("SELECT FAPEADDRID FROM Fahrzeuge_und_Personen")).toInt(),
             linkedAddress);
    QCOMPARE(fx.host.countF, QStringLiteral("1"));
}

void TestVehicleImport::ownerIsTheLowestAddressWithTheMarker_data()
{
    addConversionRows();
}

// An earlier run wrote the address under a new key while another Orb address held its export
// key; that address is gone, and this run writes it under its export key again. The marker
// stands on both; the owner is the lower key on every database, whichever row came first.
void TestVehicleImport::ownerIsTheLowestAddressWithTheMarker()
{
    QFETCH(ConversionRun::Conversion, conversion);
    VehicleImport vehicles;
    RunFixture fx(&vehicles);
    fx.conversion = conversion;
    fx.db.exec(QStringLiteral("INSERT INTO Adress (AdreAddrId, CreateBy, RecordID) "
                              "VALUES (9001, '/4711/', 1)"));
    const VehicleFields vehicle{.owner = QStringLiteral("4711")};
    fx.setAddresses({addressLine(QStringLiteral("4711"))});
    fx.setVehicles({vehicle.line()});

    QCOMPARE(fx.run(), RunOutcome::Completed);

    QCOMPARE(fx.db.scalar(QStringLiteral("SELECT FAPEADDRID FROM Fahrzeuge_und_Personen")).toInt(),
             4711);
}

void TestVehicleImport::ownerNotConverted_data()
{
    QTest::addColumn<bool>("handMadeAddress");

    // An Orb address under the owner key that this program did not write is no owner.
    QTest::newRow("hand-made address with the key") << true;
    QTest::newRow("no address with the key") << false;
}

void TestVehicleImport::ownerNotConverted()
{
    QFETCH(bool, handMadeAddress);

    VehicleImport vehicles;
    RunFixture fx(&vehicles);
    if (handMadeAddress)
        fx.addForeignAddress(4711);
    const VehicleFields vehicle{.owner = QStringLiteral("4711")};
    fx.setAddresses({addressLine(QStringLiteral("1"))});
    fx.setVehicles({vehicle.line()});

    QCOMPARE(fx.run(), RunOutcome::Completed);

    QCOMPARE(vehicleLog(fx.host.log),
             QStringList{QStringLiteral("AdressID wurde nicht in Datenbank gefunden, Fahrzeug "
                                        "/4711/HH-AB 123/WVWZZZ1JZ3W000001/ wird nicht "
                                        "Importiert...!")});
    for (const QString& table : vehicleTables)
        QCOMPARE(fx.db.count(table), 0);
    QCOMPARE(fx.host.countF, QStringLiteral("0"));
    QCOMPARE(fx.host.user.beeps, 0);
    QCOMPARE(fx.host.user.messages.last().text, finalText);
}

void TestVehicleImport::unreadableLineSkipped_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("reason");

    const int keyNotNumeric = int(SkipReason::KeyNotNumeric);
    const int fieldCount = int(SkipReason::VehicleFieldCount);
    QTest::newRow("owner key ABC")
        << VehicleFields{.owner = QStringLiteral("ABC")}.line() << keyNotNumeric;
    QTest::newRow("empty owner key") << VehicleFields{.owner = QString()}.line() << keyNotNumeric;
    QTest::newRow("owner key beyond 32 bits")
        << VehicleFields{.owner = QStringLiteral("2147483648")}.line() << keyNotNumeric;
    QTest::newRow("five fields") << exportLine({"4711", "HH-X 1", "VW Polo", "blau", "WVW5"})
                                 << fieldCount;
    QTest::newRow("seven fields") << exportLine({"4711", "HH-X 1", "VW Polo", "blau", "WVW5",
                                                 "01012000", "mehr"})
                                  << fieldCount;
    QTest::newRow("empty line") << QByteArray() << fieldCount;
}

void TestVehicleImport::unreadableLineSkipped()
{
    QFETCH(QByteArray, line);
    QFETCH(int, reason);

    VehicleImport vehicles;
    RunFixture fx(&vehicles);
    const VehicleFields before{.owner = QStringLiteral("4711")};
    const VehicleFields after{.owner = QStringLiteral("4711"),
                              .plate = QStringLiteral("HH-AB 124")};
    fx.setAddresses({addressLine(QStringLiteral("4711"))});
    fx.setVehicles({before.line(), line, after.line()});

    QCOMPARE(fx.run(), RunOutcome::Completed);

    QCOMPARE(fx.host.user.beeps, 1);
    QCOMPARE(vehicleLog(fx.host.log),
             (QStringList{importing + marker(before), importing + marker(after)}));
    for (const QString& table : vehicleTables)
        QCOMPARE(fx.db.count(table), 2);
    QCOMPARE(fx.host.countF, QStringLiteral("2"));
    QCOMPARE(fx.host.skipped.size(), 1);
    QCOMPARE(fx.host.skipped.first().file, fx.host.vehicles);
    QCOMPARE(fx.host.skipped.first().lineNumber, qint64(2));
    QCOMPARE(int(fx.host.skipped.first().reason), reason);
    QCOMPARE(fx.host.skipped.first().raw, line);
}

void TestVehicleImport::sameMarkerImportedOnce_data()
{
    QTest::addColumn<VehicleFields>("second");

    const VehicleFields first{.owner = QStringLiteral("4711")};
    VehicleFields colour = first;
    colour.colour = QStringLiteral("silber");
    VehicleFields makeType = first;
    makeType.makeType = QStringLiteral("AUDI A3");
    VehicleFields registration = first;
    registration.firstRegistration = QStringLiteral("01012001");

    QTest::newRow("same line twice") << first;
    QTest::newRow("other colour") << colour;
    QTest::newRow("other make and type") << makeType;
    QTest::newRow("other first registration") << registration;
}

void TestVehicleImport::sameMarkerImportedOnce()
{
    QFETCH(VehicleFields, second);

    VehicleImport vehicles;
    RunFixture fx(&vehicles);
    const VehicleFields first{.owner = QStringLiteral("4711")};
    fx.setAddresses({addressLine(QStringLiteral("4711"))});
    fx.setVehicles({first.line(), second.line()});

    QCOMPARE(fx.run(), RunOutcome::Completed);

    const QString m = marker(first);
    QCOMPARE(vehicleLog(fx.host.log),
             (QStringList{importing + m, importedBefore + m + importedBeforeEnd}));
    for (const QString& table : vehicleTables)
        QCOMPARE(fx.db.count(table), 1);
    QCOMPARE(rowOf(fx.db, QStringLiteral("SELECT FahrHersteller, FahrTyp, FahrFarbe, FahrEZ "
                                         "FROM Fahrzeuge")),
             (QStringList{"VW", "Golf GTI", "rot", "1998-03-15"}));
    QCOMPARE(fx.host.countF, QStringLiteral("1"));
}

void TestVehicleImport::plateInOtherCase_data()
{
    QTest::addColumn<ConversionRun::Conversion>("conversion");
    QTest::addColumn<qsizetype>("linesPerSet");
    QTest::addColumn<TestDatabase::Markers>("markers");
    for (const TestDatabase::Markers markers :
         {TestDatabase::Markers::CaseInsensitive, TestDatabase::Markers::Exact}) {
        const char* compared =
            markers == TestDatabase::Markers::Exact ? "compared exactly" : "without case";
        QTest::addRow("%s, line by line", compared)
            << ConversionRun::Conversion::LineByLine << qsizetype(100) << markers;
        QTest::addRow("%s, in one set", compared)
            << ConversionRun::Conversion::InSets << qsizetype(100) << markers;
        QTest::addRow("%s, a set a line", compared)
            << ConversionRun::Conversion::InSets << qsizetype(1) << markers;
    }
}

// A plate in other case is the same vehicle where the database compares the markers without
// regard to case, as SQL Server's usual collations do: reported, like the same line twice, as
// the repeat of the first line that holds the vehicle, in the first run and in the next; where
// the database compares them exactly, another vehicle.
void TestVehicleImport::plateInOtherCase()
{
    QFETCH(ConversionRun::Conversion, conversion);
    QFETCH(qsizetype, linesPerSet);
    QFETCH(TestDatabase::Markers, markers);
    const bool anyCase = markers == TestDatabase::Markers::CaseInsensitive;
    VehicleImport vehicles;
    RunFixture fx(&vehicles, markers);
    fx.conversion = conversion;
    fx.linesPerSet = linesPerSet;
    fx.setAddresses({addressLine(QStringLiteral("4711"))});
    const VehicleFields upper{.owner = QStringLiteral("4711"), .plate = QStringLiteral("B AB 136")};
    const VehicleFields lower{.owner = QStringLiteral("4711"), .plate = QStringLiteral("b ab 136")};
    fx.setVehicles({upper.line(), lower.line(), upper.line()});
    // Each vehicle line as the migration report has it; the repeated ones, as the reject file.
    const auto outcomes = [&fx] {
        QStringList texts;
        for (const LineResult& line : std::as_const(fx.host.decided)) {
            if (line.file != fx.host.vehicles)
                continue;
            const QString outcome =
                line.outcome == LineOutcome::RepeatedVehicle ? repeatedLineText(line)
                : line.outcome == LineOutcome::Imported      ? QStringLiteral("importiert")
                : line.outcome == LineOutcome::VehicleImportedBefore
                    ? QStringLiteral("Fahrzeug schon importiert")
                    : QStringLiteral("?");
            texts << QString::number(line.lineNumber) + u' ' + outcome;
        }
        return texts;
    };
    const auto rejected = [&fx] {
        QList<qint64> lines;
        for (const auto& [line, raw] : std::as_const(fx.host.repeated))
            lines << line.lineNumber;
        return lines;
    };
    const QString repeatOfFirst = QStringLiteral("doppeltes Fahrzeug in DebiFzg, Zeile 1");

    QCOMPARE(fx.run(), RunOutcome::Completed);
    QCOMPARE(outcomes(), (QStringList{QStringLiteral("1 importiert"),
                                      anyCase ? QStringLiteral("2 ") + repeatOfFirst
                                              : QStringLiteral("2 importiert"),
                                      QStringLiteral("3 ") + repeatOfFirst}));
    QCOMPARE(rejected(), anyCase ? (QList<qint64>{2, 3}) : QList<qint64>{3});
    QCOMPARE(fx.statistics.vehicles.repeated, anyCase ? 2 : 1);
    QCOMPARE(fx.db.count(QStringLiteral("Fahrzeuge")), anyCase ? 1 : 2);

    fx.host.decided.clear();
    fx.host.repeated.clear();
    QCOMPARE(fx.run(), RunOutcome::Completed);
    const QString before = QStringLiteral("Fahrzeug schon importiert");
    QCOMPARE(outcomes(), (QStringList{QStringLiteral("1 ") + before,
                                      anyCase ? QStringLiteral("2 ") + repeatOfFirst
                                              : QStringLiteral("2 ") + before,
                                      QStringLiteral("3 ") + repeatOfFirst}));
    QCOMPARE(rejected(), anyCase ? (QList<qint64>{2, 3}) : QList<qint64>{3});
    QCOMPARE(fx.db.count(QStringLiteral("Fahrzeuge")), anyCase ? 1 : 2);
}

void TestVehicleImport::apostropheInMarker()
{
    VehicleImport vehicles;
    RunFixture fx(&vehicles);
    const VehicleFields vehicle{.owner = QStringLiteral("4711"),
                                .plate = QStringLiteral("O'B 12"),
                                .chassis = QStringLiteral("WVW'1")};
    fx.setAddresses({addressLine(QStringLiteral("4711"))});
    fx.setVehicles({vehicle.line()});
    const QString m = QStringLiteral("/4711/O'B 12/WVW'1/");

    QCOMPARE(fx.run(), RunOutcome::Completed);
    QCOMPARE(vehicleLog(fx.host.log), QStringList{importing + m});
    QCOMPARE(vehicleRows(fx.db, m), wholeVehicle);
    QCOMPARE(rowOf(fx.db, QStringLiteral("SELECT FaPeKennzeichen, FaPeCleanKennz "
                                         "FROM Fahrzeuge_und_Personen")),
             (QStringList{"O'B 12", "OB12"}));
    QCOMPARE(fx.db.scalar(QStringLiteral("SELECT FahrFahrgestellNummer FROM Fahrzeuge")).toString(),
             QStringLiteral("WVW'1"));

    QCOMPARE(fx.run(), RunOutcome::Completed);
    QCOMPARE(vehicleLog(fx.host.log), QStringList{importedBefore + m + importedBeforeEnd});
    QCOMPARE(vehicleRows(fx.db, m), wholeVehicle);
    QCOMPARE(fx.db.count(QStringLiteral("Fahrzeuge")), 1);
}

void TestVehicleImport::makeAndType_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("make");
    QTest::addColumn<QString>("type");

    QTest::newRow("make and type") << "VW Golf GTI"
                                   << "VW"
                                   << "Golf GTI";
    QTest::newRow("no blank") << "MERCEDES"
                              << "MERCEDES"
                              << "";
    QTest::newRow("leading blank") << " Golf"
                                   << ""
                                   << "Golf";
    QTest::newRow("trailing blank") << "Golf "
                                    << "Golf"
                                    << "";
    QTest::newRow("two blanks") << "VW  Golf"
                                << "VW"
                                << " Golf";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
}

void TestVehicleImport::makeAndType()
{
    QFETCH(QString, field);
    QFETCH(QString, make);
    QFETCH(QString, type);

    VehicleImport vehicles;
    RunFixture fx(&vehicles);
    fx.setAddresses({addressLine(QStringLiteral("4711"))});
    fx.setVehicles({VehicleFields{.owner = QStringLiteral("4711"), .makeType = field}.line()});

    QCOMPARE(fx.run(), RunOutcome::Completed);
    QCOMPARE(rowOf(fx.db, QStringLiteral("SELECT FahrHersteller, FahrTyp FROM Fahrzeuge")),
             (QStringList{make, type}));
}

void TestVehicleImport::firstRegistration_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("beeps");

    QTest::newRow("15 March 1998") << "15031998"
                                   << "1998-03-15" << 0;
    // 1 January 1950 is what an unreadable date turns into, so it stands for no date.
    QTest::newRow("1 January 1950") << "01011950" << nullText << 0;
    QTest::newRow("empty") << "" << nullText << 0;
    QTest::newRow("seven characters") << "1503199" << nullText << 0;
    QTest::newRow("nine characters") << "150319980" << nullText << 0;
    QTest::newRow("31 February") << "31021998" << nullText << 1;
    QTest::newRow("eight zeros") << "00000000" << nullText << 1;
    QTest::newRow("day AB") << "AB031998" << nullText << 1;
    QTest::newRow("month 13") << "05132001"
                              << "2001-01-05" << 0;
    QTest::newRow("day 32") << "32032001"
                            << "2001-03-01" << 0;
    QTest::newRow("year 1850") << "05031850"
                               << "1900-03-05" << 0;
}

void TestVehicleImport::firstRegistration()
{
    QFETCH(QString, field);
    QFETCH(QString, stored);
    QFETCH(int, beeps);

    VehicleImport vehicles;
    RunFixture fx(&vehicles);
    fx.setAddresses({addressLine(QStringLiteral("4711"))});
    fx.setVehicles(
        {VehicleFields{.owner = QStringLiteral("4711"), .firstRegistration = field}.line()});

    QCOMPARE(fx.run(), RunOutcome::Completed);
    QCOMPARE(rowOf(fx.db, QStringLiteral("SELECT FahrEZ FROM Fahrzeuge")), QStringList{stored});
    QCOMPARE(fx.host.user.beeps, beeps);
    QCOMPARE(fx.host.countF, QStringLiteral("1"));
}

void TestVehicleImport::secondRunImportsNothing()
{
    VehicleImport vehicles;
    RunFixture fx(&vehicles);
    const SmallExport input;
    input.writeTo(fx);

    QCOMPARE(fx.run(), RunOutcome::Completed);
    QCOMPARE(brokenInvariant(input, fx), QString());
    QCOMPARE(fx.host.countF, QStringLiteral("3"));
    // Two vehicles of one owner: two links to the same address, each to its own vehicle.
    QCOMPARE(fx.db
                 .scalar(QStringLiteral("SELECT COUNT(*) FROM Fahrzeuge_und_Personen WHERE "
                                        "FAPEADDRID=10 AND FAPECONTACTID=1"))
                 .toInt(),
             2);
    QCOMPARE(fx.db
                 .scalar(QStringLiteral("SELECT COUNT(DISTINCT FaPeFahrzeugID) FROM "
                                        "Fahrzeuge_und_Personen WHERE FAPEADDRID=10"))
                 .toInt(),
             2);
    const QList<int> counts = tableCounts(fx.db);

    QCOMPARE(fx.run(), RunOutcome::Completed);
    QStringList expected;
    for (const VehicleFields& v : input.vehicles)
        expected.append(importedBefore + marker(v) + importedBeforeEnd);
    QCOMPARE(vehicleLog(fx.host.log), expected);
    QCOMPARE(tableCounts(fx.db), counts);
    QCOMPARE(fx.host.countF, QStringLiteral("0"));
    QCOMPARE(fx.host.user.messages.last().text, finalText);
}

void TestVehicleImport::secondRunNamesWhereEachLineWent_data()
{
    addConversionRows();
}

// A run over lines converted before reports where each of them went: the address under its
// export key, the re-keyed one under its new key, each vehicle under the key its first run gave
// it, a line the file repeats under the key of its first line. Where the marker stands on more
// than one address, the address under the export key is the line's, otherwise the lowest.
void TestVehicleImport::secondRunNamesWhereEachLineWent()
{
    QFETCH(ConversionRun::Conversion, conversion);
    VehicleImport vehicles;
    RunFixture fx(&vehicles);
    fx.conversion = conversion;
    fx.addForeignAddress(417);
    const VehicleFields own{.owner = QStringLiteral("4711"), .plate = QStringLiteral("HH-A 1")};
    const VehicleFields moved{.owner = QStringLiteral("417"), .plate = QStringLiteral("HH-B 2")};
    fx.setAddresses({addressLine(QStringLiteral("4711")), addressLine(QStringLiteral("417")),
                     addressLine(QStringLiteral("417"))});
    fx.setVehicles({own.line(), moved.line(), moved.line()});
    QCOMPARE(fx.run(), RunOutcome::Completed);
    const int reKeyed =
        fx.db.scalar(QStringLiteral("SELECT AdreAddrId FROM Adress WHERE CreateBy='/417/'"))
            .toInt();
    QCOMPARE(reKeyed, 4712);
    const auto vehicleKey = [&fx](const VehicleFields& v) {
        return fx.db
            .scalar(QStringLiteral("SELECT FahrFahrzeugID FROM Fahrzeuge WHERE CreateBy=?"),
                    {marker(v)})
            .toInt();
    };
    const int ownVehicle = vehicleKey(own);
    const int movedVehicle = vehicleKey(moved);
    // Both markers on a second address besides: one below the export key, one above the new key.
    fx.db.exec(QStringLiteral("INSERT INTO Adress (AdreAddrId, CreateBy, RecordID) VALUES "
                              "(12, '/4711/', 800001), (9001, '/417/', 800002)"));

    fx.host.decided.clear();
    fx.host.repeated.clear();
    QCOMPARE(fx.run(), RunOutcome::Completed);
    const auto keyText = [](const LineResult& line) {
        return QStringLiteral("%1 %2 %3")
            .arg(QFileInfo(line.file).fileName())
            .arg(line.lineNumber)
            .arg(line.orbKey ? QString::number(*line.orbKey) : QStringLiteral("-"));
    };
    QStringList keys;
    for (const LineResult& line : std::as_const(fx.host.decided))
        keys << keyText(line);
    QCOMPARE(keys, (QStringList{QStringLiteral("DebiAddr 1 4711"),
                                QStringLiteral("DebiAddr 2 %1").arg(reKeyed),
                                QStringLiteral("DebiAddr 3 %1").arg(reKeyed),
                                QStringLiteral("DebiFzg 1 %1").arg(ownVehicle),
                                QStringLiteral("DebiFzg 2 %1").arg(movedVehicle),
                                QStringLiteral("DebiFzg 3 %1").arg(movedVehicle)}));
    QCOMPARE(fx.host.decided.at(2).outcome, LineOutcome::RepeatedKey);
    QCOMPARE(fx.host.decided.at(5).outcome, LineOutcome::RepeatedVehicle);
}

void TestVehicleImport::failureAtEveryStatement_data()
{
    addEngineFailureRows();
}

void TestVehicleImport::failureAtEveryStatement()
{
    QFETCH(FailAtStatement::Mode, mode);
    const SmallExport input;
    int statements = 0;
    {
        VehicleImport vehicles;
        RunFixture fx(&vehicles);
        FailAtStatement counter;
        fx.connection->setObserver(&counter);
        input.writeTo(fx);
        counter.arm(0);
        QCOMPARE(fx.run(), RunOutcome::Completed);
        statements = counter.seen();
        fx.connection->setObserver(nullptr);
        QCOMPARE(brokenInvariant(input, fx), QString());
        QCOMPARE(fx.host.countF, QStringLiteral("3"));
    }
    QVERIFY(statements > 0);

    for (int n = 1; n <= statements; ++n) {
        VehicleImport vehicles;
        RunFixture fx(&vehicles);
        fx.gapBetweenBatches = 0;
        FailAtStatement fail(*fx.connection);
        input.writeTo(fx);
        fail.arm(n, mode);
        const RunOutcome outcome = fx.run();
        fail.disarm();
        const QByteArray where = QStringLiteral("failing statement %1: %2")
                                     .arg(n)
                                     .arg(fail.statements.value(n - 1))
                                     .toUtf8();

        // A failure that only a set meets, or one lost to another client's locks that is done
        // again, lets the run complete.
        QVERIFY2(fail.fired() || outcome == RunOutcome::Completed, where);
        if (outcome == RunOutcome::Failed) {
            QVERIFY2(fx.host.reports.size() == 1, where);
            QCOMPARE(fx.host.reports.first().module, QStringLiteral("frmMainMorv"));
            QCOMPARE(fx.host.reports.first().procedure, QStringLiteral("cmdConvert_Click"));
            QVERIFY2(fx.host.reports.first().description.contains(
                         QStringLiteral("Eingespeister Fehler")),
                     where);
            QVERIFY2(fx.host.user.messages.isEmpty(), where);
        } else {
            QVERIFY2(fx.host.reports.isEmpty(), where);
            QCOMPARE(fx.host.user.messages.size(), 1);
        }
        // On PostgreSQL a failure in what ends one line and begins the next, where no savepoint
        // stands, takes the batch with it; a failed COMMIT does everywhere, as it is never sent
        // a second time.
        const QString failed = fail.statements.value(n - 1);
        const bool commit = failed.startsWith(QLatin1String("COMMIT"));
        const bool boundary = failed.startsWith(QLatin1String("SAVEPOINT")) || commit;
        const QString broken = brokenInvariant(
            input, fx, commit || (boundary && mode == FailAtStatement::Mode::TransactionAborted));
        QVERIFY2(broken.isEmpty(), where + " - " + broken.toUtf8());

        // A run over the same files afterwards completes what the failure left out.
        QCOMPARE(fx.run(), RunOutcome::Completed);
        for (const VehicleFields& v : input.vehicles)
            QVERIFY2(vehicleRows(fx.db, marker(v)) == wholeVehicle, where);
        for (const SmallExport::Address& a : input.addresses)
            QVERIFY2(addressRows(fx.db, a.key) == input.wholeAddress(a), where);
        fx.connection->setObserver(nullptr);
    }
}

} // namespace morv::test

QTEST_GUILESS_MAIN(morv::test::TestVehicleImport)
#include "tst_VehicleImport.moc"
