// Taking an import back: what the conversion wrote for a company goes, unless a person has
// changed it or something else points at it; then it stays whole and is reported. Importing
// the same files again afterwards gives the database a single import gives.
#include "ConversionLock.h"
#include "FailAtStatement.h"
#include "GeneratedExport.h"
#include "UndoFixture.h"

#include <QTest>

namespace morv::test {

namespace {

constexpr qint32 changed = 4711;
constexpr qint32 untouched = 4712;
const QString later = QStringLiteral("2003-03-04 09:00:00");

// Two customers with a vehicle each; the first with a second contact person.
void twoCustomers(UndoFixture& fx)
{
    AddressFields first{QString::number(changed)};
    first.second = QStringLiteral("Frau Meier");
    fx.setAddresses({first.line(), AddressFields{QString::number(untouched)}.line()});
    fx.setVehicles({VehicleFields{QString::number(changed), QStringLiteral("HH-AB 1")}.line(),
                    VehicleFields{QString::number(untouched), QStringLiteral("HH-AB 2")}.line()});
}

bool nothingLeft(const QMap<QString, int>& rows)
{
    return std::all_of(rows.cbegin(), rows.cend(), [](int n) { return n == 0; });
}

} // namespace

class tst_ImportUndo : public QObject {
    Q_OBJECT

private slots:
    void importUndoImportEqualsImportOnce();
    void changedRowIsKeptWithItsDependents_data();
    void changedRowIsKeptWithItsDependents();
    void linesWrittenOneByOneAreUntouched();
    void addressesSharingARecordNumberAcrossSets();
    void referencedRowIsKept_data();
    void referencedRowIsKept();
    void onlyWhatWasImportedForTheCompany();
    void failureAtEveryStatementLeavesVehiclesAndAddressesWhole();
    void failedCommitClaimsNothingOfItsBatch_data();
    void failedCommitClaimsNothingOfItsBatch();
    void batchLostToLocksIsDoneAgain_data();
    void batchLostToLocksIsDoneAgain();
    void conflictThatStaysEndsTheUndoWithItsReason();
    void waitsForAConversionOnTheDatabase();
};

void tst_ImportUndo::importUndoImportEqualsImportOnce()
{
    // Generated exports: keys held by hand-made addresses (re-keyed in the second pass),
    // second contact persons, vehicles without owner and twice.
    const GeneratedExport exported(400, 400, 26);
    UndoFixture fx;
    exported.addHandmadeRows(fx.db);
    fx.setAddresses(exported.addressLines);
    fx.setVehicles(exported.vehicleLines);
    const auto before = fx.snapshot();
    QCOMPARE(fx.run(), RunOutcome::Completed);
    const auto once = fx.snapshot();
    const int vehicles = fx.db.count(QStringLiteral("Fahrzeuge"));

    QCOMPARE(fx.undo(), UndoOutcome::Completed);
    QVERIFY(fx.undoHost.reports.isEmpty());
    QCOMPARE(fx.undoStatistics.addresses.considered, 400);
    QCOMPARE(fx.undoStatistics.addresses.removed, 400);
    QCOMPARE(fx.undoStatistics.vehicles.considered, vehicles);
    QCOMPARE(fx.undoStatistics.vehicles.removed, vehicles);
    QCOMPARE(fx.undoHost.decided.size(), 400 + vehicles);
    // Re-keyed addresses are found by their marker.
    const qsizetype reKeyed = std::count_if(
        fx.undoHost.decided.cbegin(), fx.undoHost.decided.cend(), [](const UndoResult& r) {
            return r.kind == UndoResult::Kind::Address && r.removed &&
                   r.exportKey != QString::number(r.orbKey);
        });
    QCOMPARE(reKeyed, exported.takenKeys.size());
    // The database is as on the first day, the hand-made addresses included.
    QCOMPARE(fx.snapshot(), before);

    // The same files once more give the database of a single import: keys and record numbers
    // included, as no one took numbers meanwhile.
    QCOMPARE(fx.run(), RunOutcome::Completed);
    QCOMPARE(fx.snapshot(), once);
}

void tst_ImportUndo::changedRowIsKeptWithItsDependents_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("change");
    const QString vehicle =
        QStringLiteral(" IN (SELECT FaPeFahrzeugID FROM Fahrzeuge_und_Personen WHERE "
                       "FAPEADDRID=4711)");
    const QString byPerson = QStringLiteral("SET ChangeBy='meier', ChangeDate='%1' ").arg(later);
    QTest::newRow("Adress") << "Adress"
                            << "UPDATE Adress " + byPerson + "WHERE AdreAddrId=4711";
    QTest::newRow("Adress, ChangeDate alone")
        << "Adress"
        << "UPDATE Adress SET ChangeDate='" + later + "' WHERE AdreAddrId=4711";
    QTest::newRow("Adress, ChangeDate two seconds on")
        << "Adress"
        << "UPDATE Adress SET ChangeDate='2003-03-03 14:05:02' WHERE AdreAddrId=4711";
    QTest::newRow("Ansprechpartner, second contact")
        << "Ansprechpartner"
        << "UPDATE Ansprechpartner " + byPerson + "WHERE AnspAddrId=4711 AND AnspContactID=2";
    QTest::newRow("AddrFreiFelder")
        << "AddrFreiFelder"
        << "UPDATE AddrFreiFelder SET AdffFeld1='Stammkunde', ChangeBy='meier', ChangeDate='" +
               later + "' WHERE AdffAddrId=4711 AND AdffContactId=1";
    QTest::newRow("AddrToComp") << "AddrToComp"
                                << "UPDATE AddrToComp " + byPerson + "WHERE AdtCAdreAddrId=4711";
    QTest::newRow("Banks") << "Banks"
                           << "UPDATE Banks SET BankName='Haspa', ChangeBy='meier', ChangeDate='" +
                                  later + "' WHERE BankAddrID=4711";
    QTest::newRow("Fahrzeuge") << "Fahrzeuge"
                               << "UPDATE Fahrzeuge " + byPerson + "WHERE FahrFahrzeugID" + vehicle;
    QTest::newRow("Fahrzeuge_und_Personen, vehicle sold")
        << "Fahrzeuge_und_Personen"
        << "UPDATE Fahrzeuge_und_Personen SET FaPeBis='" + later +
               "', FaPeAktiv=0, ChangeBy='meier', ChangeDate='" + later + "' WHERE FAPEADDRID=4711";
    QTest::newRow("Kilometerstand, ChangeBy alone")
        << "Kilometerstand"
        << "UPDATE Kilometerstand SET ChangeBy='ORB' WHERE KmstFahrzeugID" + vehicle;
    QTest::newRow("Fahr_Freifelder")
        << "Fahr_Freifelder"
        << "UPDATE Fahr_Freifelder " + byPerson + "WHERE FaffFahrzeugID" + vehicle;
}

void tst_ImportUndo::changedRowIsKeptWithItsDependents()
{
    QFETCH(QString, table);
    QFETCH(QString, change);
    UndoFixture fx;
    twoCustomers(fx);
    QCOMPARE(fx.run(), RunOutcome::Completed);
    const qint32 vehicle = fx.vehicleOf(changed);
    const qint32 otherVehicle = fx.vehicleOf(untouched);
    fx.db.exec(change);
    const bool vehicleSide =
        QStringList{"Fahrzeuge", "Fahrzeuge_und_Personen", "Kilometerstand", "Fahr_Freifelder"}
            .contains(table);
    // A vehicle that stays keeps its address, as its owner link points there; an address that
    // stays needs none of its vehicles.
    auto kept = fx.rowsOfAddress(changed);
    if (!vehicleSide) {
        for (const char* t :
             {"Fahrzeuge", "Fahrzeuge_und_Personen", "Kilometerstand", "Fahr_Freifelder"})
            kept[QLatin1String(t)] = 0;
    }
    const auto before = fx.snapshot();

    QCOMPARE(fx.undo(), UndoOutcome::Completed);
    QCOMPARE(fx.rowsOfAddress(changed), kept);
    QVERIFY(nothingLeft(fx.rowsOfAddress(untouched)));
    // What stays is as it was, the change included.
    const auto after = fx.snapshot();
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        for (const QString& row : it.value())
            QVERIFY2(before.value(it.key()).contains(row), qPrintable(row));
    }
    const UndoResult address = fx.undoHost.result(UndoResult::Kind::Address, changed);
    const UndoResult car = fx.undoHost.result(UndoResult::Kind::Vehicle, vehicle);
    const QString reason = QStringLiteral("seit dem Import geändert (%1)").arg(table);
    QVERIFY(!address.removed);
    if (vehicleSide) {
        QVERIFY(!car.removed);
        QCOMPARE(car.reason, reason);
        QCOMPARE(address.reason, QStringLiteral("Fahrzeug %1 bleibt").arg(vehicle));
    } else {
        QVERIFY(car.removed);
        QCOMPARE(address.reason, reason);
    }
    QCOMPARE(fx.undoHost.result(UndoResult::Kind::Address, untouched).removed, true);
    QCOMPARE(fx.undoHost.result(UndoResult::Kind::Vehicle, otherVehicle).removed, true);
    QVERIFY(fx.undoHost.log.contains(QStringLiteral("Adresse 4711 bleibt: ") + address.reason));
    QVERIFY(fx.undoHost.log.contains(QStringLiteral("Adresse 4712 entfernt")));
}

// A line converted alone reads the clock for each of its two dates: on a server, which keeps
// milliseconds, they lie apart (here a slow 400 ms), and where only seconds are kept a row
// whose readings straddle a full second has them a second apart. No one touched these rows:
// they all go.
void tst_ImportUndo::linesWrittenOneByOneAreUntouched()
{
    UndoFixture fx;
    fx.conversion = ConversionRun::Conversion::LineByLine;
    fx.clock.set(QDateTime(QDate(2003, 3, 3), QTime(14, 4, 59, 700)));
    fx.clock.setStep(400);
    QList<QByteArray> addresses;
    QList<QByteArray> vehicles;
    for (int key = 1; key <= 30; ++key) {
        AddressFields address{QString::number(key)};
        if (key % 2 == 0)
            address.second = QStringLiteral("Frau Meier");
        addresses.append(address.line());
        vehicles.append(
            VehicleFields{QString::number(key), QStringLiteral("HH-%1").arg(key)}.line());
    }
    fx.setAddresses(addresses);
    fx.setVehicles(vehicles);
    QCOMPARE(fx.run(), RunOutcome::Completed);
    const auto moved = [&fx](const char* table) {
        return fx.db
            .scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ChangeDate<>CreateDate")
                        .arg(QLatin1String(table)))
            .toInt();
    };
    QVERIFY(moved("Adress") + moved("Ansprechpartner") + moved("Fahrzeuge") > 0);

    QCOMPARE(fx.undo(), UndoOutcome::Completed);
    QVERIFY(fx.undoHost.reports.isEmpty());
    QCOMPARE(fx.undoStatistics.addresses.removed, 30);
    QCOMPARE(fx.undoStatistics.vehicles.removed, 30);
    for (const UndoResult& result : std::as_const(fx.undoHost.decided))
        QVERIFY2(result.removed, qPrintable(result.reason));
    for (int key = 1; key <= 30; ++key)
        QVERIFY(nothingLeft(fx.rowsOfAddress(key)));
}

// A record number is no key where Orb does not make it one: of two addresses that share one,
// the last of a set and the first of the next, neither is passed over.
void tst_ImportUndo::addressesSharingARecordNumberAcrossSets()
{
    UndoFixture fx;
    QList<QByteArray> addresses;
    for (int key = 1; key <= ImportUndo::unitsPerSet + 1; ++key)
        addresses.append(AddressFields{QString::number(key)}.line());
    fx.setAddresses(addresses);
    QCOMPARE(fx.run(), RunOutcome::Completed);
    fx.db.exec(QStringLiteral("DROP INDEX IX_Adress_RecordID"));
    fx.db.exec(QStringLiteral("CREATE INDEX IX_Adress_RecordID ON Adress (RecordID)"));
    const QList<QVariantList> last = fx.db.rows(
        QStringLiteral("SELECT RecordID, AdreAddrId FROM Adress ORDER BY RecordID DESC LIMIT 2"));
    QCOMPARE(last.size(), 2);
    fx.db.exec(QStringLiteral("UPDATE Adress SET RecordID=? WHERE AdreAddrId=?"),
               {last.at(1).at(0), last.at(0).at(1)});

    QCOMPARE(fx.undo(), UndoOutcome::Completed);
    QCOMPARE(fx.undoStatistics.addresses.considered, ImportUndo::unitsPerSet + 1);
    QCOMPARE(fx.undoStatistics.addresses.removed, ImportUndo::unitsPerSet + 1);
    QCOMPARE(fx.db.count(QStringLiteral("Adress")), 0);
}

void tst_ImportUndo::referencedRowIsKept_data()
{
    QTest::addColumn<bool>("beforeImport");
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("byVehicle");
    // %1 stands for the vehicle of address 4711, %2 for the record number of its second
    // contact person.
    QTest::newRow("invoice, a link column of a table the program does not write")
        << false
        << QStringList{"CREATE TABLE Rechnungen (RechNr int, RechAddrId int)",
                       "INSERT INTO Rechnungen VALUES (1, 4711)"}
        << "Verweis aus Rechnungen.RechAddrId" << false;
    QTest::newRow("a table named like a reserved word, a column with a blank")
        << false
        << QStringList{"CREATE TABLE \"Order\" (\"Nr\" int, \"Kunden AddrId\" int)",
                       "INSERT INTO \"Order\" VALUES (1, 4711)"}
        << "Verweis aus Order.Kunden AddrId" << false;
    QTest::newRow("workshop order on the vehicle")
        << false
        << QStringList{"CREATE TABLE Auftraege (AuftNr int, AuftFahrzeugID int)",
                       "INSERT INTO Auftraege VALUES (1, %1)"}
        << "Verweis aus Auftraege.AuftFahrzeugID" << true;
    QTest::newRow("declared foreign key to the address")
        << false
        << QStringList{"CREATE TABLE Vorgaenge (VorgNr int, VorgKunde int REFERENCES "
                       "Adress (AdreAddrId))",
                       "INSERT INTO Vorgaenge VALUES (1, 4711)"}
        << "Verweis aus Vorgaenge.VorgKunde" << false;
    QTest::newRow("declared foreign key to a contact person")
        << false
        << QStringList{"CREATE TABLE Briefe (BrfNr int, BrfEmpfaenger int REFERENCES "
                       "Ansprechpartner (RecordID))",
                       "INSERT INTO Briefe VALUES (1, %2)"}
        << "Verweis aus Briefe.BrfEmpfaenger" << false;
    QTest::newRow("a vehicle of another owner linked to the address")
        << false
        << QStringList{"INSERT INTO Fahrzeuge (FahrFahrzeugID, CreateBy, RecordID) VALUES "
                       "(900, 'ORB', 900)",
                       "INSERT INTO Fahrzeuge_und_Personen (FAPEADDRID, FAPECONTACTID, "
                       "FaPeFahrzeugID, CreateBy, RecordID) VALUES (4711, 1, 900, 'ORB', 900)"}
        << "Verweis aus Fahrzeuge_und_Personen.FAPEADDRID" << false;
    QTest::newRow("odometer reading entered in Orb")
        << false
        << QStringList{"INSERT INTO Kilometerstand (KmstFahrzeugID, KmstStand, CreateBy, "
                       "RecordID) VALUES (%1, 12000, 'meier', 900)"}
        << "Verweis aus Kilometerstand.KmstFahrzeugID" << true;
    QTest::newRow("contact person added in Orb")
        << false
        << QStringList{"INSERT INTO Ansprechpartner (AnspAddrId, AnspContactID, AnspName, "
                       "CreateBy, RecordID) VALUES (4711, 3, 'Neu', 'meier', 900)"}
        << "Verweis aus Ansprechpartner.AnspAddrId" << false;
    // Rows the conversion found and kept: they are not the program's, and point at the key.
    QTest::newRow("bank connection that was there before the import")
        << true
        << QStringList{"INSERT INTO Banks (BankAddrID, BankName, CreateBy, RecordID) VALUES "
                       "(4711, 'Haspa', 'ORB', 900)"}
        << "Verweis aus Banks.BankAddrID" << false;
    QTest::newRow("company link that was there before the import")
        << true
        << QStringList{"INSERT INTO AddrToComp (AdtCCompId, AdtCAdreAddrId, CreateBy, RecordID) "
                       "VALUES (3, 4711, 'ORB', 900)"}
        << "Verweis aus AddrToComp.AdtCAdreAddrId" << false;
    QTest::newRow("free-field row that was there before the import")
        << true
        << QStringList{"INSERT INTO AddrFreiFelder (AdffAddrId, AdffContactId, AdffFeld1, "
                       "CreateBy, "
                       "RecordID) VALUES (4711, 1, 'Stammkunde', 'ORB', 900)"}
        << "Verweis aus AddrFreiFelder.AdffAddrId" << false;
}

void tst_ImportUndo::referencedRowIsKept()
{
    QFETCH(bool, beforeImport);
    QFETCH(QStringList, statements);
    QFETCH(QString, reason);
    QFETCH(bool, byVehicle);
    UndoFixture fx;
    twoCustomers(fx);
    const auto apply = [&] {
        const QString vehicle = QString::number(fx.vehicleOf(changed));
        const QString contact =
            fx.db
                .scalar(QStringLiteral("SELECT RecordID FROM Ansprechpartner WHERE AnspAddrId=4711 "
                                       "AND AnspContactID=2"))
                .toString();
        for (const QString& statement : statements)
            fx.db.exec(QString(statement)
                           .replace(QLatin1String("%1"), vehicle)
                           .replace(QLatin1String("%2"), contact));
    };
    if (beforeImport)
        apply();
    QCOMPARE(fx.run(), RunOutcome::Completed);
    if (!beforeImport)
        apply();
    const qint32 vehicle = fx.vehicleOf(changed);
    auto kept = fx.rowsOfAddress(changed);
    if (!byVehicle) {
        for (const char* t :
             {"Fahrzeuge", "Fahrzeuge_und_Personen", "Kilometerstand", "Fahr_Freifelder"})
            kept[QLatin1String(t)] = 0;
        // The vehicle of another owner stays, linked to the address.
        if (QTest::currentDataTag() == QLatin1String("a vehicle of another owner linked to the "
                                                     "address")) {
            kept[QStringLiteral("Fahrzeuge")] = 1;
            kept[QStringLiteral("Fahrzeuge_und_Personen")] = 1;
        }
    }
    const auto before = fx.snapshot();

    QCOMPARE(fx.undo(), UndoOutcome::Completed);
    QCOMPARE(fx.rowsOfAddress(changed), kept);
    QVERIFY(nothingLeft(fx.rowsOfAddress(untouched)));
    const UndoResult address = fx.undoHost.result(UndoResult::Kind::Address, changed);
    const UndoResult car = fx.undoHost.result(UndoResult::Kind::Vehicle, vehicle);
    QVERIFY(!address.removed);
    QCOMPARE(car.removed, !byVehicle);
    // On the server the catalogue spells the names of its own tables in lower case.
    QCOMPARE((byVehicle ? car : address).reason.toLower(), reason.toLower());
    if (byVehicle)
        QCOMPARE(address.reason, QStringLiteral("Fahrzeug %1 bleibt").arg(vehicle));
    // Nothing of what points at it was touched: of the rows there before, only those of the
    // untouched customer, and of a vehicle that nothing keeps, are gone.
    const auto after = fx.snapshot();
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        for (const QString& row : it.value()) {
            QVERIFY2(after.value(it.key()).contains(row) || row.contains(QLatin1String("/4712/")) ||
                         (!byVehicle && row.contains(QLatin1String("/4711/HH-AB 1/"))),
                     qPrintable(row));
        }
    }
}

void tst_ImportUndo::onlyWhatWasImportedForTheCompany()
{
    // Customer 1 imported for company 3 with a vehicle; customer 2 for company 5, whose run
    // also imported a second vehicle of customer 1.
    UndoFixture fx;
    fx.db.addCompany(5, QStringLiteral("Filiale"));
    fx.db.addStaff(78, 5, true);
    fx.setAddresses({AddressFields{QStringLiteral("1")}.line()});
    fx.setVehicles({VehicleFields{QStringLiteral("1"), QStringLiteral("HH-A 1")}.line()});
    QCOMPARE(fx.run(), RunOutcome::Completed);
    fx.host.companyId = 5;
    fx.setAddresses({AddressFields{QStringLiteral("2")}.line()});
    fx.setVehicles({VehicleFields{QStringLiteral("2"), QStringLiteral("HH-B 2")}.line(),
                    VehicleFields{QStringLiteral("1"), QStringLiteral("HH-A 9")}.line()});
    QCOMPARE(fx.run(), RunOutcome::Completed);
    const qint32 secondOfFirst =
        fx.db
            .scalar(QStringLiteral("SELECT FaPeFahrzeugID FROM Fahrzeuge_und_Personen WHERE "
                                   "FaPeKennzeichen='HH-A 9'"))
            .toInt();

    // Company 3: its vehicle of customer 1 goes; customer 1 stays, as the other import's
    // vehicle is linked to it.
    QCOMPARE(fx.undo(3), UndoOutcome::Completed);
    QCOMPARE(fx.undoStatistics.addresses.considered, 1);
    QCOMPARE(fx.undoStatistics.addresses.removed, 0);
    QCOMPARE(fx.undoStatistics.vehicles.considered, 1);
    QCOMPARE(fx.undoStatistics.vehicles.removed, 1);
    QCOMPARE(fx.undoHost.result(UndoResult::Kind::Address, 1).reason,
             QStringLiteral("Verweis aus Fahrzeuge_und_Personen.FAPEADDRID"));
    QCOMPARE(fx.rowsOfAddress(1).value(QStringLiteral("Fahrzeuge")), 1);
    QCOMPARE(fx.rowsOfAddress(2).value(QStringLiteral("Adress")), 1);

    // Company 5: customer 2 with its vehicle, and its vehicle of customer 1, which stays.
    QCOMPARE(fx.undo(5), UndoOutcome::Completed);
    QCOMPARE(fx.undoStatistics.addresses.removed, 1);
    QCOMPARE(fx.undoStatistics.vehicles.removed, 2);
    QVERIFY(fx.undoHost.result(UndoResult::Kind::Vehicle, secondOfFirst).removed);
    QVERIFY(nothingLeft(fx.rowsOfAddress(2)));
    QCOMPARE(fx.rowsOfAddress(1).value(QStringLiteral("Fahrzeuge")), 0);
    QCOMPARE(fx.rowsOfAddress(1).value(QStringLiteral("Adress")), 1);

    // Now company 3's import goes too.
    QCOMPARE(fx.undo(3), UndoOutcome::Completed);
    QCOMPARE(fx.undoStatistics.addresses.removed, 1);
    QCOMPARE(fx.undoStatistics.vehicles.removed, 0);
    QVERIFY(nothingLeft(fx.rowsOfAddress(1)));
}

void tst_ImportUndo::failureAtEveryStatementLeavesVehiclesAndAddressesWhole()
{
    const auto prepared = [](UndoFixture& fx) {
        twoCustomers(fx);
        QCOMPARE(fx.run(), RunOutcome::Completed);
        fx.db.exec(QStringLiteral("UPDATE Kilometerstand SET ChangeBy='meier' WHERE "
                                  "KmstFahrzeugID IN (SELECT FaPeFahrzeugID FROM "
                                  "Fahrzeuge_und_Personen WHERE FAPEADDRID=4711)"));
    };
    int total = 0;
    QMap<QString, QStringList> done;
    {
        UndoFixture fx;
        prepared(fx);
        FailAtStatement counter;
        fx.connection->setObserver(&counter);
        QCOMPARE(fx.undo(), UndoOutcome::Completed);
        total = counter.seen();
        done = fx.snapshot();
    }
    QVERIFY(total > 10);
    for (int n = 1; n <= total; ++n) {
        UndoFixture fx;
        prepared(fx);
        const auto whole = fx.rowsOfAddress(untouched);
        const auto kept = fx.rowsOfAddress(changed);
        FailAtStatement fail;
        fx.connection->setObserver(&fail);
        fail.arm(n);
        const UndoOutcome outcome = fx.undo();
        fx.connection->setObserver(nullptr);
        const QString at = QStringLiteral("statement %1: %2").arg(n).arg(fail.statements.last());
        QVERIFY2(outcome == UndoOutcome::Failed, qPrintable(at));
        QCOMPARE(fx.undoHost.reports.size(), 1);
        QCOMPARE(fx.undoHost.procedures.first(), QStringLiteral("undoImport"));
        // The untouched customer's vehicle and address are each there whole or gone whole, the
        // vehicle gone before the address; the other customer is there whole.
        const auto left = fx.rowsOfAddress(untouched);
        QMap<QString, int> vehicleGone = whole;
        for (const char* t :
             {"Fahrzeuge", "Fahrzeuge_und_Personen", "Kilometerstand", "Fahr_Freifelder"})
            vehicleGone[QLatin1String(t)] = 0;
        QVERIFY2(left == whole || left == vehicleGone || nothingLeft(left), qPrintable(at));
        QVERIFY2(fx.rowsOfAddress(changed) == kept, qPrintable(at));
        // What was told as removed is gone.
        for (const UndoResult& r : std::as_const(fx.undoHost.decided)) {
            QVERIFY2(!r.removed ||
                         (r.kind == UndoResult::Kind::Address ? nothingLeft(left) : left != whole),
                     qPrintable(at));
        }
        // The next undo completes the job.
        QCOMPARE(fx.undo(), UndoOutcome::Completed);
        QCOMPARE(fx.snapshot(), done);
    }
}

void tst_ImportUndo::failedCommitClaimsNothingOfItsBatch_data()
{
    QTest::addColumn<FailAtStatement::Mode>("mode");
    QTest::newRow("refused") << FailAtStatement::Mode::Statement;
    QTest::newRow("stored, the answer lost with the connection")
        << FailAtStatement::Mode::CommittedThenLost;
}

// The COMMIT of the vehicles' batch fails: whether the database removed them or not, neither
// the report nor the counts claim a vehicle; where the connection died with it, the undo names
// the vehicles a later undo settles.
void tst_ImportUndo::failedCommitClaimsNothingOfItsBatch()
{
    QFETCH(FailAtStatement::Mode, mode);
    const bool stored = mode == FailAtStatement::Mode::CommittedThenLost;
    UndoFixture fx;
    twoCustomers(fx);
    QCOMPARE(fx.run(), RunOutcome::Completed);
    const auto whole = fx.rowsOfAddress(changed);
    const QList<qint32> vehicles{fx.vehicleOf(changed), fx.vehicleOf(untouched)};
    FailAtStatement fail(*fx.connection);
    fail.armAtBatchCommit(mode);

    QCOMPARE(fx.undo(), UndoOutcome::Failed);
    fx.connection->setObserver(nullptr);

    QVERIFY(fail.fired());
    QCOMPARE(fx.db.count(QStringLiteral("Fahrzeuge")), stored ? 0 : 2);
    QCOMPARE(fx.rowsOfAddress(changed)[QStringLiteral("Adress")], 1);
    QVERIFY(fx.undoHost.decided.isEmpty());
    QCOMPARE(fx.undoStatistics.vehicles.removed, 0);
    QCOMPARE(fx.undoHost.reports.size(), 1);
    const QString unknown =
        QStringLiteral("Ob der letzte Block gespeichert wurde, ist unbekannt: Fahrzeuge mit "
                       "Orb-Schlüssel %1 bis %2; eine neue Rücknahme für denselben Mandanten "
                       "klärt es.")
            .arg(*std::min_element(vehicles.cbegin(), vehicles.cend()))
            .arg(*std::max_element(vehicles.cbegin(), vehicles.cend()));
    QCOMPARE(fx.undoHost.log.contains(unknown), stored);

    // The next undo, on a connection of its own, completes the job.
    fx.connection = fx.db.open();
    QCOMPARE(fx.undo(), UndoOutcome::Completed);
    QCOMPARE(fx.undoStatistics.vehicles.removed, stored ? 0 : 2);
    QCOMPARE(fx.undoStatistics.addresses.removed, 2);
    QVERIFY(nothingLeft(fx.rowsOfAddress(changed)));
    QVERIFY(nothingLeft(fx.rowsOfAddress(untouched)));
    QVERIFY(!nothingLeft(whole));
}

void tst_ImportUndo::batchLostToLocksIsDoneAgain_data()
{
    QTest::addColumn<FailAtStatement::Mode>("mode");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("repeated");
    const QString vehicles = QStringLiteral("DELETE FROM Fahrzeuge ");
    const QString addresses = QStringLiteral("DELETE FROM Adress ");
    const QString vehiclesAgain =
        QStringLiteral("die Fahrzeuge ab dem 1. werden noch einmal zurückgenommen");
    const QString addressesAgain =
        QStringLiteral("die Adressen ab der 1. werden noch einmal zurückgenommen");
    QTest::newRow("deadlock victim among the vehicles")
        << FailAtStatement::Mode::TransactionLost << vehicles << vehiclesAgain;
    QTest::newRow("lock waited for in vain among the vehicles")
        << FailAtStatement::Mode::LockTimeout << vehicles << vehiclesAgain;
    QTest::newRow("deadlock victim among the addresses")
        << FailAtStatement::Mode::TransactionLost << addresses << addressesAgain;
    QTest::newRow("lock waited for in vain among the addresses")
        << FailAtStatement::Mode::LockTimeout << addresses << addressesAgain;
}

// A batch that loses out to another client's locks is done again from its start, as a
// conversion's is: the undo completes with the results and rows of one that never met it.
void tst_ImportUndo::batchLostToLocksIsDoneAgain()
{
    QFETCH(FailAtStatement::Mode, mode);
    QFETCH(QString, statement);
    QFETCH(QString, repeated);
    const auto prepared = [](UndoFixture& fx) {
        twoCustomers(fx);
        QCOMPARE(fx.run(), RunOutcome::Completed);
    };
    UndoFixture reference;
    prepared(reference);
    QCOMPARE(reference.undo(), UndoOutcome::Completed);

    UndoFixture fx;
    prepared(fx);
    FailAtStatement fail(*fx.connection);
    fail.armWhen([&](const QString& sql) { return sql.startsWith(statement); }, mode);

    QCOMPARE(fx.undo(), UndoOutcome::Completed);

    QVERIFY(fail.fired());
    QVERIFY(fx.undoHost.reports.isEmpty());
    const QStringList repeats = fx.undoHost.log.filter(QStringLiteral("Sperrkonflikt"));
    QCOMPARE(repeats.size(), 1);
    QVERIFY2(repeats.first().startsWith(
                 QStringLiteral("Sperrkonflikt mit einem anderen Benutzer der Datenbank: %1 "
                                "(1. Wiederholung). Grund: Eingespeister Fehler")
                     .arg(repeated)),
             qPrintable(repeats.first()));
    QCOMPARE(fx.undoHost.decided.size(), reference.undoHost.decided.size());
    for (qsizetype i = 0; i < fx.undoHost.decided.size(); ++i) {
        const UndoResult& a = fx.undoHost.decided.at(i);
        const UndoResult& b = reference.undoHost.decided.at(i);
        QCOMPARE(a.kind, b.kind);
        QCOMPARE(a.exportKey, b.exportKey);
        QCOMPARE(a.removed, b.removed);
    }
    QCOMPARE(fx.undoStatistics.vehicles.removed, reference.undoStatistics.vehicles.removed);
    QCOMPARE(fx.undoStatistics.addresses.removed, reference.undoStatistics.addresses.removed);
    QCOMPARE(fx.snapshot(), reference.snapshot());
}

// The addresses lose out every time: after three repeats the undo ends with the server's
// reason, the vehicles' batch stored.
void tst_ImportUndo::conflictThatStaysEndsTheUndoWithItsReason()
{
    UndoFixture fx;
    twoCustomers(fx);
    QCOMPARE(fx.run(), RunOutcome::Completed);
    FailAtStatement fail(*fx.connection);
    fail.armWhen(
        [](const QString& sql) { return sql.startsWith(QLatin1String("DELETE FROM Adress ")); },
        FailAtStatement::Mode::TransactionLost, 1000);

    QCOMPARE(fx.undo(), UndoOutcome::Failed);

    const QStringList repeats = fx.undoHost.log.filter(QStringLiteral("Sperrkonflikt"));
    QCOMPARE(repeats.size(), 3);
    QVERIFY(repeats.last().contains(QLatin1String("(3. Wiederholung)")));
    QCOMPARE(fx.undoHost.reports.size(), 1);
    QVERIFY2(fx.undoHost.reports.first().contains(
                 QLatin1String("has been chosen as the deadlock victim")),
             qPrintable(fx.undoHost.reports.first()));
    QCOMPARE(fx.undoStatistics.vehicles.removed, 2);
    QCOMPARE(fx.undoStatistics.addresses.removed, 0);
    QCOMPARE(fx.db.count(QStringLiteral("Fahrzeuge")), 0);
    QCOMPARE(fx.rowsOfAddress(untouched)[QStringLiteral("Adress")], 1);
    QVERIFY(!fx.connection->inTransaction());
}

void tst_ImportUndo::waitsForAConversionOnTheDatabase()
{
    UndoFixture fx;
    twoCustomers(fx);
    QCOMPARE(fx.run(), RunOutcome::Completed);
    // Another conversion, on a connection of its own, holds the lock until the undo has said
    // that it waits.
    const std::unique_ptr<DbConnection> otherConnection = fx.db.open();
    auto other = ConversionLock::forConnection(*otherConnection);
    QVERIFY(other->tryLock());
    int rounds = 0;
    TestUndoHost host;
    host.user.onEvents = [&] {
        if (!other)
            return;
        QVERIFY(!nothingLeft(fx.rowsOfAddress(changed)));
        QCOMPARE(host.started, 0);
        if (++rounds == 2) {
            other->release();
            other.reset();
        }
    };
    ImportUndo undo(*fx.connection, host);
    QCOMPARE(undo.run(3), UndoOutcome::Completed);
    QCOMPARE(host.log.first(),
             QStringLiteral("Eine andere Konvertierung oder Rücknahme läuft auf dieser "
                            "Datenbank, warte …"));
    QCOMPARE(rounds, 2);
    QVERIFY(nothingLeft(fx.rowsOfAddress(changed)));
    // Free again once the undo has ended.
    auto next = ConversionLock::forConnection(*otherConnection);
    QVERIFY(next->tryLock());
    next->release();
}

} // namespace morv::test

QTEST_GUILESS_MAIN(morv::test::tst_ImportUndo)
#include "tst_ImportUndo.moc"
