#include "ExportLine.h"
#include "HostileFiles.h"
#include "LineReader.h"
#include "RunFixture.h"
#include "VehicleImport.h"

#include <QFileInfo>
#include <QTest>

Q_DECLARE_METATYPE(morv::RunOutcome)
Q_DECLARE_METATYPE(morv::test::HostileFile)
Q_DECLARE_METATYPE(morv::SkipReason)

namespace morv::test {

namespace {

const QString nullText = QStringLiteral("<NULL>");
const QString vehicleSection = QStringLiteral("*** Fahrzeuge werden konvertiert ***");
const QString finalText = QStringLiteral("Daten erfogreich importiert !");

// What a text field can bring into statements, format strings and the log: apostrophes, a
// quote (dropped by decoding), brackets, a comment after a statement end, percent signs,
// control characters with a LF that ends no line, a NUL and a letter beyond ASCII. 18
// characters, 17 once decoded, so that it fits every column behind a short tag. PostgreSQL
// holds no NUL in a text (the program refuses to send one there), so on the server the NUL
// stands as a blank.
const QString hostile =
    QString::fromLatin1(TestDatabase::onServer() ? "'\"[]';--%1%\x01\t\n\x1b\x7f "
                                                 : "'\"[]';--%1%\x01\t\n\x1b\x7f\0",
                        17) +
    QStringLiteral("ß");

QString field(const QString& tag)
{
    return tag + hostile;
}

// Over-long for every column: the hostile text again and again, 1 MB of it; without its NUL
// unless asked for.
QString megabyteText(bool withNul)
{
    const QString piece = withNul ? hostile : QString(hostile).remove(QChar(0));
    return piece.repeated(1024 * 1024 / piece.size());
}

QStringList addressFields(const QString& key)
{
    return {key,          field("x1"), field("x2"), field("Su"), QStringLiteral("Herr") + hostile,
            field("Vn"),  field("Nä"), field("Zu"), field("St"), field("Plz"),
            field("Ort"), field("Zw"), field("T1"), field("T2"), field("Fx")};
}

QStringList vehicleFields(const QString& owner, const QString& tag, const QString& date)
{
    return {owner,
            QStringLiteral("P") + tag + hostile,
            field("Mk") + u' ' + field("Typ"),
            field("Fa"),
            field("Fg") + tag,
            date};
}

QString text(const QVariant& v)
{
    return v.isNull() ? nullText : v.toString();
}

QStringList texts(const QList<QVariantList>& rows)
{
    QStringList out;
    for (const QVariantList& row : rows) {
        for (const QVariant& v : row)
            out.append(text(v));
    }
    return out;
}

// An address as stored under its export key: the address row, then both contact persons.
QStringList storedAddress(const TestDatabase& db, int exportKey)
{
    const QString marker = u'/' + QString::number(exportKey) + u'/';
    return texts(db.rows(QStringLiteral("SELECT AdreSearchField, AdreStrasse, AdrePlz, AdreOrt "
                                        "FROM Adress WHERE CreateBy=?"),
                         {marker})) +
           texts(
               db.rows(QStringLiteral("SELECT AnspAnrede, AnspBriefanrede, AnspName, AnspVorname, "
                                      "AnspZusatztext, AnspTelPrivat, AnspTelGesch, AnspFax FROM "
                                      "Ansprechpartner WHERE CreateBy=? ORDER BY AnspContactID"),
                       {marker}));
}

// The same from the decoded fields, as the address steps are to store them.
QStringList expectedAddress(const QStringList& f)
{
    return {f[3],     f[8],     f[9].left(10),
            f[10],    f[4],     QStringLiteral("Sehr geehrter Herr ") + f[6],
            f[6],     f[5],     f[7],
            f[13],    f[12],    f[14],
            f[4],     nullText, f[11],
            nullText, nullText, nullText,
            nullText, nullText};
}

// The rows of one address in the tables the address side writes.
QList<int> addressRowCounts(const TestDatabase& db, int exportKey)
{
    const QString marker = u'/' + QString::number(exportKey) + u'/';
    QList<int> counts;
    for (const char* table : {"Adress", "Ansprechpartner", "AddrFreiFelder", "Banks"}) {
        counts.append(db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE CreateBy=?")
                                    .arg(QLatin1String(table)),
                                {marker})
                          .toInt());
    }
    counts.append(db.scalar(QStringLiteral("SELECT COUNT(*) FROM AddrToComp WHERE CreateBy=?"),
                            {QStringLiteral("/3") + marker})
                      .toInt());
    return counts;
}
const QList<int> wholeAddress = {1, 2, 2, 1, 1};
const QList<int> noAddress = {0, 0, 0, 0, 0};

QString vehicleMarker(const QStringList& f)
{
    return u'/' + f[0] + u'/' + f[1] + u'/' + f[4] + u'/';
}

QStringList storedVehicle(const TestDatabase& db, const QString& marker)
{
    return texts(db.rows(
        QStringLiteral("SELECT FahrHersteller, FahrTyp, FahrFarbe, FahrFahrgestellNummer, FahrEZ, "
                       "FaPeKennzeichen, FAPEADDRID FROM Fahrzeuge JOIN Fahrzeuge_und_Personen "
                       "ON FaPeFahrzeugID=FahrFahrzeugID WHERE Fahrzeuge.CreateBy=?"),
        {marker}));
}

QStringList expectedVehicle(const QStringList& f, const QString& date, const QVariant& owner)
{
    const qsizetype blank = f[2].indexOf(u' ');
    return {f[2].left(blank), f[2].mid(blank + 1), f[3], f[4], date, f[1], text(owner)};
}

QList<int> vehicleRowCounts(const TestDatabase& db, const QString& marker)
{
    QList<int> counts;
    for (const char* table :
         {"Fahrzeuge", "Fahrzeuge_und_Personen", "Kilometerstand", "Fahr_Freifelder"}) {
        counts.append(db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE CreateBy=?")
                                    .arg(QLatin1String(table)),
                                {marker})
                          .toInt());
    }
    return counts;
}
const QList<int> wholeVehicle = {1, 1, 1, 1};
const QList<int> noVehicle = {0, 0, 0, 0};

// Everything the run has no business changing: the schema and the tables it only reads.
QStringList untouched(const TestDatabase& db)
{
    return texts(db.rows(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master "
                                        "ORDER BY type, name"))) +
           texts(db.rows(QStringLiteral("SELECT * FROM Company ORDER BY CompCompId"))) +
           texts(db.rows(QStringLiteral("SELECT * FROM Staff ORDER BY StafStaffID")));
}

QStringList skippedLines(const TestHost& host)
{
    QStringList out;
    for (const TestHost::Skipped& s : host.skipped) {
        out.append(QStringLiteral("%1:%2:%3")
                       .arg(QFileInfo(s.file).fileName())
                       .arg(s.lineNumber)
                       .arg(int(s.reason)));
    }
    return out;
}

} // namespace

class TestHostileInput : public QObject {
    Q_OBJECT

private slots:
    void hostileTexts_data();
    void hostileTexts();
    void brokenFile_data();
    void brokenFile();

private:
    VehicleImport vehicleImport;
};

// Every field of both files holds the hostile text; line 4 of one file holds 1 MB in the
// field of the row. Line 2 of DebiAddr has a key that a hand-made address holds, so it goes
// through the deferral file and the second pass; line 3 of each file has a hostile key.
void TestHostileInput::hostileTexts_data()
{
    QTest::addColumn<bool>("inAddresses");
    QTest::addColumn<int>("bigField");
    QTest::addColumn<RunOutcome>("outcome");
    QTest::addColumn<bool>("lastLineStored");
    QTest::addColumn<bool>("withNul");

    const RunOutcome completed = RunOutcome::Completed;
    const RunOutcome failed = RunOutcome::Failed;
    QTest::newRow("no long text") << true << -1 << completed << true << false;
    QTest::newRow("DebiAddr: field no step reads") << true << 1 << completed << true << false;
    QTest::newRow("DebiAddr: postcode, cut") << true << 9 << completed << true << false;
    QTest::newRow("DebiAddr: search term") << true << 3 << failed << false << false;
    QTest::newRow("DebiAddr: search term with NUL") << true << 3 << failed << false << true;
    QTest::newRow("DebiAddr: second contact") << true << 11 << failed << false << false;
    QTest::newRow("DebiAddr: fax, the last field") << true << 14 << failed << false << false;
    QTest::newRow("DebiFzg: owner key of 1 MB digits") << false << 0 << completed << false << false;
    QTest::newRow("DebiFzg: plate, in the marker") << false << 1 << failed << false << false;
    QTest::newRow("DebiFzg: make") << false << 2 << failed << false << false;
    QTest::newRow("DebiFzg: colour") << false << 3 << failed << false << false;
    QTest::newRow("DebiFzg: first registration") << false << 5 << completed << true << false;
}

void TestHostileInput::hostileTexts()
{
    QFETCH(bool, inAddresses);
    QFETCH(int, bigField);
    QFETCH(RunOutcome, outcome);
    QFETCH(bool, lastLineStored);
    QFETCH(bool, withNul);

    RunFixture fx(&vehicleImport);
    fx.addForeignAddress(815);

    QList<QStringList> addresses = {
        addressFields(QStringLiteral("4711")), addressFields(QStringLiteral(" 0815 ")),
        addressFields(QStringLiteral("4713") + hostile), addressFields(QStringLiteral("4712"))};
    const QString eightCharacters = QString::fromLatin1("'1;%[]\x01-");
    QList<QStringList> vehicles = {
        vehicleFields(QStringLiteral("4711"), QStringLiteral("1"), QStringLiteral("15031998")),
        vehicleFields(QStringLiteral(" 0815 "), QStringLiteral("2"), eightCharacters),
        vehicleFields(QStringLiteral("4711") + hostile, QStringLiteral("3"), hostile),
        vehicleFields(QStringLiteral("4712"), QStringLiteral("4"), hostile)};
    const QString big =
        bigField == 0 && !inAddresses ? QString(1024 * 1024, u'1') : megabyteText(withNul);
    if (bigField >= 0)
        (inAddresses ? addresses : vehicles)[3][bigField] = big;

    QList<QByteArray> addressLines;
    for (const QStringList& fields : std::as_const(addresses))
        addressLines.append(exportLine(fields));
    QList<QByteArray> vehicleLines;
    for (const QStringList& fields : std::as_const(vehicles))
        vehicleLines.append(exportLine(fields));
    fx.setAddresses(addressLines);
    fx.setVehicles(vehicleLines);

    // The decoded fields are what must arrive, and only the quote is lost on the way.
    QList<QStringList> decodedAddresses;
    for (const QByteArray& line : std::as_const(addressLines))
        decodedAddresses.append(decodeAddressLine(line));
    QList<QStringList> decodedVehicles;
    for (const QByteArray& line : std::as_const(vehicleLines)) {
        QStringList fields = splitVehicleLine(line);
        stripQuotes(fields, vehicleFieldCount);
        decodedVehicles.append(fields);
    }
    QCOMPARE(decodedAddresses[0][6], QStringLiteral("Nä") + QString(hostile).remove(u'"'));
    QCOMPARE(decodedVehicles[0][1], QStringLiteral("P1") + QString(hostile).remove(u'"'));

    const QStringList before = untouched(fx.db);
    const RunOutcome result = fx.run();
    QCOMPARE(result, outcome);
    QCOMPARE(untouched(fx.db), before);

    const bool addressFailed = inAddresses && outcome == RunOutcome::Failed;
    if (outcome == RunOutcome::Completed) {
        QVERIFY(fx.host.reports.isEmpty());
        QCOMPARE(fx.host.user.messages.size(), 1);
        QCOMPARE(fx.host.user.messages.first().text, finalText);
    } else {
        QCOMPARE(fx.host.reports.size(), 1);
        QCOMPARE(fx.host.reports.first().module, QStringLiteral("frmMainMorv"));
        QCOMPARE(fx.host.reports.first().procedure, QStringLiteral("cmdConvert_Click"));
        QVERIFY(fx.host.user.messages.isEmpty());
    }

    // Address 4711 always; 815 only in the second pass, which a failure in the first
    // prevents; the hostile key never; 4712 as the row says.
    QCOMPARE(addressRowCounts(fx.db, 4711), wholeAddress);
    QCOMPARE(storedAddress(fx.db, 4711), expectedAddress(decodedAddresses[0]));
    QCOMPARE(addressRowCounts(fx.db, 815), addressFailed ? noAddress : wholeAddress);
    if (!addressFailed)
        QCOMPARE(storedAddress(fx.db, 815), expectedAddress(decodedAddresses[1]));
    const bool lastAddressStored = !inAddresses || lastLineStored;
    QCOMPARE(addressRowCounts(fx.db, 4712), lastAddressStored ? wholeAddress : noAddress);
    if (lastAddressStored)
        QCOMPARE(storedAddress(fx.db, 4712), expectedAddress(decodedAddresses[3]));
    QCOMPARE(fx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM Adress")).toInt(),
             1 + (addressFailed ? 1 : 3));

    const QVariant owner4711 =
        fx.db.scalar(QStringLiteral("SELECT AdreAddrId FROM Adress WHERE CreateBy='/4711/'"));
    const QVariant owner4712 =
        fx.db.scalar(QStringLiteral("SELECT AdreAddrId FROM Adress WHERE CreateBy='/4712/'"));
    const QVariant owner815 =
        fx.db.scalar(QStringLiteral("SELECT AdreAddrId FROM Adress WHERE CreateBy='/815/'"));
    QVERIFY(owner815.isNull() || owner815.toInt() != 815);
    const QStringList expectedVehicles[] = {
        expectedVehicle(decodedVehicles[0], QStringLiteral("1998-03-15"), owner4711),
        expectedVehicle(decodedVehicles[1], nullText, owner815),
        {},
        expectedVehicle(decodedVehicles[3], nullText, owner4712),
    };
    for (int i : {0, 1, 3}) {
        const QString marker = vehicleMarker(decodedVehicles[i]);
        const bool stored = !addressFailed && (i < 3 || lastLineStored);
        QCOMPARE(vehicleRowCounts(fx.db, marker), stored ? wholeVehicle : noVehicle);
        if (stored) {
            QCOMPARE(storedVehicle(fx.db, marker), expectedVehicles[i]);
            QVERIFY(fx.host.log.contains(QStringLiteral("Importiere Fahrzeug ") + marker));
        }
    }
    QCOMPARE(fx.db.count(QStringLiteral("Fahrzeuge")),
             addressFailed ? 0 : (lastLineStored ? 3 : 2));
    QCOMPARE(fx.host.log.contains(vehicleSection), !addressFailed);

    QStringList skipped = {QStringLiteral("DebiAddr:3:0")};
    if (!addressFailed)
        skipped.append(QStringLiteral("DebiFzg:3:0"));
    if (!inAddresses && bigField == 0)
        skipped.append(QStringLiteral("DebiFzg:4:0"));
    QCOMPARE(skippedLines(fx.host), skipped);
}

// Files that are no export at all, in the place of one of the two, the other being good:
// the run ends with a report or skips the lines with the beep, never stores a row of them,
// and holds no more of a line than the reader accepts.
void TestHostileInput::brokenFile_data()
{
    QTest::addColumn<bool>("inAddresses");
    QTest::addColumn<HostileFile>("kind");
    QTest::addColumn<RunOutcome>("outcome");
    QTest::addColumn<int>("reportNumber");
    QTest::addColumn<int>("skippedLines");
    QTest::addColumn<SkipReason>("reason");

    const RunOutcome completed = RunOutcome::Completed;
    const RunOutcome failed = RunOutcome::Failed;
    const int runtime = int(FailureNumber::Runtime);
    const int fileAccess = int(FailureNumber::FileAccess);
    const SkipReason fieldCount = SkipReason::VehicleFieldCount;
    QTest::newRow("DebiAddr: 100 MB line")
        << true << HostileFile::HugeLine << failed << fileAccess << 0 << fieldCount;
    // A vehicle line that long cannot have six fields: skipped like any other such line.
    QTest::newRow("DebiFzg: 100 MB line")
        << false << HostileFile::HugeLine << completed << 0 << 1 << SkipReason::VehicleLineTooLong;
    // The first line of each has too few fields; a DebiAddr line like that ends the run.
    QTest::newRow("DebiAddr: garbage")
        << true << HostileFile::Garbage << failed << runtime << 0 << fieldCount;
    QTest::newRow("DebiAddr: only CR")
        << true << HostileFile::OnlyCr << failed << runtime << 0 << fieldCount;
    QTest::newRow("DebiAddr: only NUL")
        << true << HostileFile::OnlyNul << failed << runtime << 0 << fieldCount;
    // Every line skipped; -1: as many as the file has.
    QTest::newRow("DebiFzg: garbage")
        << false << HostileFile::Garbage << completed << 0 << -1 << fieldCount;
    QTest::newRow("DebiFzg: only CR")
        << false << HostileFile::OnlyCr << completed << 0 << onlyCrLines << fieldCount;
    QTest::newRow("DebiFzg: only NUL")
        << false << HostileFile::OnlyNul << completed << 0 << 1 << fieldCount;
}

void TestHostileInput::brokenFile()
{
    QFETCH(bool, inAddresses);
    QFETCH(HostileFile, kind);
    QFETCH(RunOutcome, outcome);
    QFETCH(int, reportNumber);
    QFETCH(int, skippedLines);
    QFETCH(SkipReason, reason);

    RunFixture fx(&vehicleImport);
    AddressFields address;
    address.key = QStringLiteral("10");
    VehicleFields vehicle;
    vehicle.owner = address.key;
    if (inAddresses) {
        writeHostileFile(fx.host.addresses, kind, address.line());
        fx.setVehicles({vehicle.line()});
    } else {
        fx.setAddresses({address.line()});
        writeHostileFile(fx.host.vehicles, kind, vehicle.line());
    }

    const qint64 memoryBefore = peakMemoryBytes();
    QCOMPARE(fx.run(), outcome);
    QVERIFY2(peakMemoryBytes() - memoryBefore < boundedMemoryBytes,
             qPrintable(QStringLiteral("%1 MB more memory")
                            .arg((peakMemoryBytes() - memoryBefore) / (1024 * 1024))));

    QList<int> reports;
    for (const TestHost::Report& r : std::as_const(fx.host.reports)) {
        QCOMPARE(r.module, QStringLiteral("frmMainMorv"));
        QCOMPARE(r.procedure, QStringLiteral("cmdConvert_Click"));
        reports.append(r.number);
    }
    QCOMPARE(reports, reportNumber ? QList<int>{reportNumber} : QList<int>());
    QCOMPARE(fx.host.user.messages.size(), outcome == RunOutcome::Completed ? 1 : 0);

    // Nothing of the broken file is stored; the good DebiAddr before a broken DebiFzg is.
    QCOMPARE(fx.db.count(QStringLiteral("Adress")), inAddresses ? 0 : 1);
    QCOMPARE(fx.db.count(QStringLiteral("Fahrzeuge")), 0);

    if (skippedLines < 0) {
        // The reader's line count: every CR ends a line, a LF right after it belongs to it,
        // and bytes after the last line end make one line more.
        const QByteArray bytes = readFile(fx.host.vehicles);
        const qsizetype lastCr = bytes.lastIndexOf('\r');
        qsizetype rest = lastCr + 1;
        if (lastCr >= 0 && rest < bytes.size() && bytes.at(rest) == '\n')
            ++rest;
        skippedLines = int(bytes.count('\r') + (rest < bytes.size() ? 1 : 0));
    }
    QCOMPARE(fx.host.skipped.size(), skippedLines);
    QCOMPARE(fx.host.user.beeps, skippedLines);
    for (const TestHost::Skipped& s : std::as_const(fx.host.skipped)) {
        QCOMPARE(s.reason, reason);
        // An over-long line reaches the reject file as its first kilobyte only.
        if (reason == SkipReason::VehicleLineTooLong) {
            QFile file(fx.host.vehicles);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(s.raw, file.read(LineReader::keptBytesOfOverLongLine));
        }
    }
}

} // namespace morv::test

QTEST_GUILESS_MAIN(morv::test::TestHostileInput)
#include "tst_HostileInput.moc"
