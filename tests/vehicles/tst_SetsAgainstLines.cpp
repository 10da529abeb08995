// The conversion a set of lines at a time against the conversion line by line, on generated
// exports with the cases a set must get right: keys held by hand-made addresses, lines
// converted before, the same key twice inside one set and across sets, owners converted in
// the run, re-keyed owners, an owner's marker on two addresses, vehicles listed twice, plates
// in other case inside one set and across runs, rows entered by hand, lines that are no
// record, and failures planted at chosen lines; on databases that compare the markers exactly
// and on databases that compare them without regard to case, as SQL Server does. Both must
// leave the same rows, log lines, deferral file, reject list, counters, reports and statistics.
#include "ExportLine.h"
#include "FailAtStatement.h"
#include "GeneratedExport.h"
#include "LineSets.h"
#include "RunFixture.h"
#include "RunSnapshot.h"
#include "VehicleImport.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

namespace morv::test {

namespace {

// The fields of a line as the generator writes it: quoted, no quote inside a field.
QList<QByteArray> fieldsOf(const QByteArray& line)
{
    QList<QByteArray> fields;
    const QByteArray inner = line.mid(1, line.size() - 2);
    qsizetype from = 0;
    for (qsizetype at; (at = inner.indexOf("\",\"", from)) >= 0; from = at + 3)
        fields << inner.mid(from, at - from);
    fields << inner.mid(from);
    return fields;
}

QByteArray lineOf(const QList<QByteArray>& fields)
{
    QByteArray line;
    for (qsizetype i = 0; i < fields.size(); ++i)
        line += (i > 0 ? ",\"" : "\"") + fields.at(i) + '"';
    return line;
}

// The line with one field replaced.
QByteArray withField(const QByteArray& line, int field, const QByteArray& value)
{
    QList<QByteArray> fields = fieldsOf(line);
    fields[field] = value;
    return lineOf(fields);
}

QByteArray fieldOf(const QByteArray& line, int field)
{
    return fieldsOf(line).at(field);
}

// The vehicle line with its plate in the other case: the same vehicle where the database
// compares markers without regard to case, another one where it compares them exactly.
QByteArray withPlateInOtherCase(const QByteArray& line)
{
    QByteArray plate = fieldOf(line, 1);
    for (char& c : plate) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return withField(line, 1, plate);
}

// An export key that is free in Orb and owns vehicles: an Orb address that an earlier run
// wrote under a new key carries its marker as well.
int sharedOwnerKey(const GeneratedExport& generated)
{
    for (const QByteArray& line : generated.vehicleLines.mid(13)) {
        const QByteArray owner = fieldOf(line, 0);
        bool ok = false;
        const int key = owner.toInt(&ok);
        if (ok && !owner.startsWith('0') && key <= generated.addressLines.size() &&
            !generated.takenKeys.contains(key))
            return key;
    }
    qFatal("no owner key for the shared marker");
}

// The address lines: the generated ones with the cases inserted at fixed places. With sets of
// 100 lines, 3 and 8 share a set, 5 and 250 do not.
QList<QByteArray> addressLines(const GeneratedExport& generated)
{
    QList<QByteArray> lines = generated.addressLines;
    const QList<QByteArray> original = lines;
    const auto insert = [&lines](qsizetype at, const QByteArray& line) {
        lines.insert(std::min(at, lines.size()), line);
    };
    insert(8, withField(original.at(3), 6, "Zweitname")); // the same key in the same set
    insert(250, withField(original.at(5), 6, "Spaeter")); // in a later set
    insert(40, withField(original.at(25), 6, "Nochmal")); // a key taken by hand, twice
    insert(60, withField(original.at(0), 0, "12a"));      // keys that are no number
    insert(61, withField(original.at(1), 0, ""));
    insert(62, withField(original.at(2), 0, "99999999999"));
    insert(70, withField(original.at(4), 0, "-5"));
    insert(71, withField(original.at(6), 0, " 4711 "));
    insert(300, withField(original.at(7), 0, "0004711")); // converted in an earlier set
    // A high key: the addresses re-keyed in pass 2 get numbers above it.
    insert(130, withField(withField(original.at(9), 11, " "), 0, "9000"));
    insert(131, withField(original.at(10), 0, "9000")); // the high key again
    return lines;
}

QList<QByteArray> vehicleLines(const GeneratedExport& generated)
{
    QList<QByteArray> lines = generated.vehicleLines;
    const QList<QByteArray> original = lines;
    const auto insert = [&lines](qsizetype at, const QByteArray& line) {
        lines.insert(std::min(at, lines.size()), line);
    };
    insert(9, original.at(4));   // the same vehicle in the same set
    insert(350, original.at(2)); // in a later set
    insert(12, withPlateInOtherCase(original.at(4)));
    insert(360, withPlateInOtherCase(original.at(2)));
    insert(20, withField(original.at(0), 0, "ABC"));
    insert(21, QByteArray());
    insert(22, lineOf(fieldsOf(original.at(1)).mid(0, 5)));
    insert(23, lineOf(fieldsOf(original.at(1)) << "extra"));
    insert(30, withField(original.at(3), 0, "00" + fieldOf(original.at(3), 0)));
    insert(31, withField(original.at(6), 1, "O'B 12"));
    insert(32, withField(original.at(6), 1, "O'B 12"));
    insert(33, withField(original.at(7), 5, "31021998"));
    insert(34, withField(original.at(8), 5, "AB031998"));
    insert(35, withField(original.at(8), 5, "1503199"));
    for (const QByteArray owner : {"9000", "-5", "4711", "12a"})
        insert(40, withField(withField(original.at(11), 0, owner), 1, "HH-X " + owner));
    for (int taken : generated.takenKeys.mid(0, 3))
        insert(45, withField(original.at(12), 0, QByteArray::number(taken)));
    return lines;
}

// A rule of the database's own that refuses the value in the column ("Table.Column").
void refuseByARule(const TestDatabase& db, const QString& column, const QString& value)
{
    const QString table = column.section(u'.', 0, 0);
    const QString name = column.section(u'.', 1, 1);
    if (TestDatabase::onServer()) {
        db.exec(QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT refused CHECK (%2 <> '%3')")
                    .arg(table, name, value));
        return;
    }
    db.exec(QStringLiteral("CREATE TRIGGER refused BEFORE INSERT ON %1 WHEN NEW.%2 = '%3' BEGIN "
                           "SELECT RAISE(ABORT, 'abgelehnt'); END")
                .arg(table, name, value));
}

// Bad lines among the generated ones: values their columns cannot hold (a town, a surname with
// its letter greeting, a make and type, a vehicle marker), a DebiAddr line with too few fields,
// and a vehicle of an address set aside.
void insertBadLines(QList<QByteArray>& addresses, QList<QByteArray>& vehicles)
{
    const QList<QByteArray> address = addresses;
    addresses.insert(15, withField(withField(address.at(14), 10, QByteArray(51, 'O')), 0, "7001"));
    addresses.insert(16, lineOf(fieldsOf(address.at(15)).mid(0, 13)));
    addresses.insert(17, withField(withField(address.at(16), 6, QByteArray(62, 'N')), 0, "7002"));
    const QList<QByteArray> vehicle = vehicles;
    // Beyond the vehicle lines of other cases.
    vehicles.insert(105, withField(vehicle.at(100), 2, "VW " + QByteArray(300, 'T')));
    vehicles.insert(106, withField(withField(vehicle.at(101), 0, "7001"), 1, "HH-BAD 1"));
    vehicles.insert(107, withField(vehicle.at(102), 0, QByteArray(60, '0') + "42"));
}

// Rows entered by hand in Orb besides the addresses holding export keys: a bank connection,
// a company link and free-field rows for some keys, and for the first keys pass 2 gives out;
// and an address written under a new key by an earlier run, with the marker of an export key
// that is free now, stored before the address the run writes under that key; and one below that
// key with its marker too, which the vehicles take for their owner, while a second run finds the
// address under its own key.
QStringList handmadeRows(int sharedOwner)
{
    QStringList rows;
    rows << QStringLiteral("INSERT INTO Adress (AdreAddrId, AdreSearchField, CreateBy, RecordID) "
                           "VALUES (8500, 'FRUEHER', '/%1/', 8500)")
                .arg(sharedOwner);
    rows << QStringLiteral("INSERT INTO Adress (AdreAddrId, AdreSearchField, CreateBy, RecordID) "
                           "VALUES (-7, 'DARUNTER', '/%1/', 8499)")
                .arg(sharedOwner);
    for (int key : {13, 93, 173, 9001}) {
        rows << QStringLiteral("INSERT INTO Banks (BankAddrID, BankName, BankBLZ, BankAccount, "
                               "BankDefaultConnection, CreateBy, RecordID) VALUES (%1, 'Haspa', "
                               "'20050550', '%1', 1, 'ORB', %1)")
                    .arg(key);
    }
    for (int key : {7, 127})
        rows << QStringLiteral("INSERT INTO AddrToComp (AdtCCompId, AdtCAdreAddrId, CreateBy, "
                               "RecordID) VALUES (3, %1, 'ORB', %1)")
                    .arg(key);
    for (int key : {11, 161, 9002}) {
        for (int contact : {1, 2})
            rows << QStringLiteral("INSERT INTO AddrFreiFelder (AdffAddrId, AdffContactId, "
                                   "AdffFeld1, CreateBy, RecordID) VALUES (%1, %2, 'Stammkunde', "
                                   "'ORB', %3)")
                        .arg(key)
                        .arg(contact)
                        .arg(key * 10 + contact);
    }
    return rows;
}

// A workspace: an Orb database with the hand-made rows and the export files.
struct Workspace {
    Workspace(const QList<QByteArray>& addresses, const QList<QByteArray>& vehicles,
              const GeneratedExport& generated, ConversionRun::Conversion conversion,
              qsizetype linesPerSet, TestDatabase::Markers markers = TestDatabase::Markers::Exact)
        : fx(&importer, markers)
    {
        generated.addHandmadeRows(fx.db);
        for (const QString& row : handmadeRows(sharedOwnerKey(generated)))
            fx.db.exec(row);
        fx.setAddresses(addresses);
        fx.setVehicles(vehicles);
        fx.conversion = conversion;
        fx.linesPerSet = linesPerSet;
    }
    RunSnapshot run()
    {
        const RunOutcome outcome = fx.run();
        return snapshotOf(fx, outcome);
    }

    VehicleImport importer;
    RunFixture fx;
};

} // namespace

class tst_SetsAgainstLines : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sameAsLineByLine_data();
    void sameAsLineByLine();
    void failureInASet_data();
    void failureInASet();
    void statementOfSetsThatFails_data();
    void statementOfSetsThatFails();

private:
    std::unique_ptr<GeneratedExport> small_;
    std::unique_ptr<GeneratedExport> large_;
};

void tst_SetsAgainstLines::initTestCase()
{
    small_ = std::make_unique<GeneratedExport>(600, 600, 7);
    large_ = std::make_unique<GeneratedExport>(2300, 2300, 11);
}

void tst_SetsAgainstLines::sameAsLineByLine_data()
{
    QTest::addColumn<bool>("large");
    QTest::addColumn<qsizetype>("linesPerSet");
    QTest::addColumn<int>("convertedBefore");
    QTest::addColumn<int>("runs");
    QTest::addColumn<bool>("trial");
    QTest::addColumn<TestDatabase::Markers>("markers");
    // Bad lines among the others, set aside.
    QTest::addColumn<bool>("badLines");
    const TestDatabase::Markers exact = TestDatabase::Markers::Exact;
    const TestDatabase::Markers anyCase = TestDatabase::Markers::CaseInsensitive;
    QTest::newRow("sets of 100") << false << qsizetype(100) << 0 << 1 << false << exact << false;
    QTest::newRow("sets of 7") << false << qsizetype(7) << 0 << 1 << false << exact << false;
    QTest::newRow("part converted before")
        << false << qsizetype(100) << 180 << 1 << false << exact << false;
    QTest::newRow("second run") << false << qsizetype(100) << 0 << 2 << false << exact << false;
    QTest::newRow("trial run") << false << qsizetype(100) << 180 << 1 << true << exact << false;
    QTest::newRow("sets of the program's size")
        << true << ConversionRun::defaultLinesPerSet << 0 << 1 << false << exact << false;
    // The second run's plates in the other case: all of them imported before.
    QTest::newRow("markers without case, second run")
        << false << qsizetype(100) << 0 << 2 << false << anyCase << false;
    QTest::newRow("markers without case, sets of 7")
        << false << qsizetype(7) << 180 << 1 << false << anyCase << false;
    QTest::newRow("bad lines set aside, second run")
        << false << qsizetype(100) << 0 << 2 << false << exact << true;
    QTest::newRow("bad lines set aside, sets of 7")
        << false << qsizetype(7) << 0 << 1 << false << exact << true;
    QTest::newRow("bad lines in a trial run")
        << false << qsizetype(100) << 0 << 1 << true << exact << true;
}

void tst_SetsAgainstLines::sameAsLineByLine()
{
    QFETCH(bool, large);
    QFETCH(qsizetype, linesPerSet);
    QFETCH(int, convertedBefore);
    QFETCH(int, runs);
    QFETCH(bool, trial);
    QFETCH(TestDatabase::Markers, markers);
    QFETCH(bool, badLines);
    const GeneratedExport& generated = large ? *large_ : *small_;
    QList<QByteArray> addresses = addressLines(generated);
    QList<QByteArray> vehicles = vehicleLines(generated);
    if (badLines)
        insertBadLines(addresses, vehicles);

    Workspace lines(addresses, vehicles, generated, ConversionRun::Conversion::LineByLine,
                    linesPerSet, markers);
    Workspace sets(addresses, vehicles, generated, ConversionRun::Conversion::InSets, linesPerSet,
                   markers);
    if (convertedBefore > 0) {
        // An earlier run over the first lines of both files, the same for both.
        for (Workspace* w : {&lines, &sets}) {
            w->fx.setAddresses(addresses.mid(0, convertedBefore));
            w->fx.setVehicles(vehicles.mid(0, convertedBefore));
            w->fx.conversion = ConversionRun::Conversion::LineByLine;
            QCOMPARE(w->fx.run(), RunOutcome::Completed);
            w->fx.setAddresses(addresses);
            w->fx.setVehicles(vehicles);
        }
        sets.fx.conversion = ConversionRun::Conversion::InSets;
        lines.fx.conversion = ConversionRun::Conversion::LineByLine;
    }
    lines.fx.trial = trial;
    sets.fx.trial = trial;
    // A trial run sets them aside of itself.
    lines.fx.badLines.setAside = badLines && !trial;
    sets.fx.badLines.setAside = badLines && !trial;
    const QList<QList<QVariantList>> tablesBefore = snapshotOf(sets.fx, RunOutcome::Failed).tables;
    for (int run = 1; run <= runs; ++run) {
        if (run > 1 && markers == TestDatabase::Markers::CaseInsensitive) {
            QList<QByteArray> otherCase;
            for (const QByteArray& line : vehicles)
                otherCase << (fieldsOf(line).size() == 6 ? withPlateInOtherCase(line) : line);
            lines.fx.setVehicles(otherCase);
            sets.fx.setVehicles(otherCase);
        }
        const RunSnapshot expected = lines.run();
        QCOMPARE(expected.outcome, RunOutcome::Completed);
        // Keys repeated within the file are among the lines compared, in a first run in the
        // second address pass as well.
        const RunStatistics& counted = lines.fx.statistics;
        QVERIFY(counted.addressPass1.repeated > 0 && counted.vehicles.repeated > 0);
        QCOMPARE(counted.setAside(), badLines ? 5 : 0);
        QVERIFY(counted.addressPass2.repeated > 0 || run > 1 || convertedBefore > 0);
        const RunSnapshot actual = sets.run();
        compareRuns(expected, actual);
        if (QTest::currentTestFailed())
            return;
        // A trial run in sets stores nothing either.
        if (trial) {
            for (qsizetype t = 0; t < tablesBefore.size(); ++t) {
                const QString difference = firstDifference(tablesBefore.at(t), actual.tables.at(t));
                QVERIFY2(difference.isEmpty(),
                         qPrintable(QLatin1String(runTables[t]) + u' ' + difference));
            }
        }
    }
}

void tst_SetsAgainstLines::failureInASet_data()
{
    QTest::addColumn<bool>("vehicleFile");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("field");
    QTest::addColumn<QByteArray>("value");
    // The column a rule of the database refuses the value in, which its catalogue does not
    // show; none: the value is one the run finds before it is sent, and it ends there.
    QTest::addColumn<QString>("refusedIn");
    const QByteArray refused("ABGELEHNT");
    // Line 155 stands in the middle of the second set of 100 lines.
    QTest::newRow("address row refused")
        << false << 155 << 3 << refused << "Adress.AdreSearchField";
    QTest::newRow("second contact person refused")
        << false << 155 << 11 << refused << "Ansprechpartner.AnspName";
    // The generator gives line 175 a key held by hand: it fails in pass 2, re-keyed.
    QTest::newRow("re-keyed address refused")
        << false << 175 << 8 << refused << "Adress.AdreStrasse";
    QTest::newRow("vehicle row refused") << true << 155 << 3 << refused << "Fahrzeuge.FahrFarbe";
    QTest::newRow("vehicle link refused")
        << true << 155 << 1 << refused << "Fahrzeuge_und_Personen.FaPeKennzeichen";
    QTest::newRow("address line cut short") << false << 155 << -1 << QByteArray() << "";
    QTest::newRow("address value too long for its column")
        << false << 155 << 3 << QByteArray(51, 'X') << "";
    QTest::newRow("vehicle value too long for its column")
        << true << 155 << 1 << QByteArray(21, 'P') << "";
}

void tst_SetsAgainstLines::failureInASet()
{
    QFETCH(bool, vehicleFile);
    QFETCH(int, line);
    QFETCH(int, field);
    QFETCH(QByteArray, value);
    QFETCH(QString, refusedIn);
    QList<QByteArray> addresses = small_->addressLines;
    QList<QByteArray> vehicles = small_->vehicleLines;
    QList<QByteArray>& file = vehicleFile ? vehicles : addresses;
    const QByteArray planted = field < 0 ? lineOf(fieldsOf(file.at(line)).mid(0, 9))
                                         : withField(file.at(line), field, value);
    file[line] = planted;
    if (!vehicleFile && field == 8)
        QVERIFY(small_->takenKeys.contains(fieldOf(planted, 0).toInt()));

    Workspace lines(addresses, vehicles, *small_, ConversionRun::Conversion::LineByLine, 100);
    Workspace sets(addresses, vehicles, *small_, ConversionRun::Conversion::InSets, 100);
    if (!refusedIn.isEmpty()) {
        for (Workspace* w : {&lines, &sets})
            refuseByARule(w->fx.db, refusedIn, QString::fromLatin1(value));
    }
    const RunSnapshot expected = lines.run();
    QCOMPARE(expected.outcome, RunOutcome::Failed);
    QCOMPARE(expected.reports.size(), 1);
    compareRuns(expected, sets.run());

    // The lines before the failing one are stored whole, the failing one not at all.
    const QByteArray before = file.at(line - 1);
    if (vehicleFile) {
        const auto stored = [&sets](const QByteArray& l) {
            const QList<QByteArray> f = fieldsOf(l);
            const QString marker = decodeWindows1252(
                fixUpCodePage('/' + f.at(0) + '/' + f.at(1) + '/' + f.at(4) + '/'));
            return sets.fx.db
                .scalar(QStringLiteral("SELECT COUNT(*) FROM Fahrzeuge WHERE CreateBy=?"), {marker})
                .toInt();
        };
        QCOMPARE(stored(planted), 0);
        QVERIFY(stored(before) >= 1);
    } else if (field != 8) {
        const auto stored = [&sets](const QByteArray& l) {
            const int key = fieldOf(l, 0).toInt();
            return sets.fx.db
                .scalar(QStringLiteral("SELECT COUNT(*) FROM Adress WHERE CreateBy=?"),
                        {QStringLiteral("/%1/").arg(key)})
                .toInt();
        };
        QCOMPARE(stored(planted), 0);
        QCOMPARE(stored(before), 1);
    }
}

void tst_SetsAgainstLines::statementOfSetsThatFails_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<int>("times");
    // Its lines one by one store everything: the run goes on in sets.
    QTest::newRow("an address set's lookup, once")
        << "SELECT AdreAddrId, CreateBy FROM Adress WHERE AdreAddrId IN" << 1;
    // After the third set the pass goes on line by line, and says so.
    QTest::newRow("a vehicle set's lookup, always") << "SELECT v.m, t.FahrFahrzeugID" << 1000;
}

// A statement that only sets send, refused by the database: the lines end as line by line.
void tst_SetsAgainstLines::statementOfSetsThatFails()
{
    QFETCH(QString, statement);
    QFETCH(int, times);
    const QList<QByteArray> addresses = addressLines(*small_);
    const QList<QByteArray> vehicles = vehicleLines(*small_);
    Workspace lines(addresses, vehicles, *small_, ConversionRun::Conversion::LineByLine, 100);
    Workspace sets(addresses, vehicles, *small_, ConversionRun::Conversion::InSets, 100);
    FailAtStatement fail(*sets.fx.connection);
    int refused = 0;
    fail.armWhen(
        [&](const QString& sql) {
            refused += sql.startsWith(statement) ? 1 : 0;
            return sql.startsWith(statement);
        },
        FailAtStatement::Mode::TransactionAborted, times);
    const RunSnapshot expected = lines.run();
    QCOMPARE(expected.outcome, RunOutcome::Completed);
    RunSnapshot actual = sets.run();
    QVERIFY(fail.fired());

    const QStringList switched =
        actual.log.filter(QStringLiteral("Die Datenbank lehnt Anweisungen für mehrere Zeilen"));
    if (times == 1) {
        QVERIFY(switched.isEmpty());
    } else {
        QCOMPARE(refused, LineSets::failedSetsBeforeLineByLine);
        QCOMPARE(switched.size(), 1);
        QVERIFY2(switched.first().contains(QLatin1String("Eingespeister Fehler bei: ") + statement),
                 qPrintable(switched.first()));
        actual.log.removeOne(switched.first());
    }
    compareRuns(expected, actual);
}

} // namespace morv::test

QTEST_GUILESS_MAIN(morv::test::tst_SetsAgainstLines)
#include "tst_SetsAgainstLines.moc"
