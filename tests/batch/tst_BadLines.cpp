// An export with lines the target cannot take: a name and a street longer than their columns,
// a DebiAddr line with too few fields, a vehicle whose make and type its column cannot hold.
// The trial run names them all, a plain run ends at the first, and a run that sets them aside
// converts the rest, and a rerun adds nothing.
#include "BatchFixture.h"
#include "CsvReader.h"
#include "ExportLine.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QTest>

using namespace morv;
using namespace morv::test;

namespace {

// Twelve addresses, keys 101 to 112, each with one vehicle; lines 3, 5 and 8 of DebiAddr and
// the vehicle of line 10 are bad.
void writeExport(BatchFixture& fx)
{
    QList<QByteArray> addresses;
    QList<QByteArray> vehicles;
    for (int line = 1; line <= 12; ++line) {
        const QString key = QString::number(100 + line);
        AddressFields address{key};
        if (line == 3)
            address.surname = QString(90, u'N');
        if (line == 5)
            address.street = QString(90, u'S');
        QByteArray text = address.line();
        if (line == 8)
            text = text.left(text.indexOf(",\"030 222\""));
        addresses << text;
        VehicleFields vehicle{key, QStringLiteral("HH-A %1").arg(line)};
        if (line == 10)
            vehicle.makeType = QStringLiteral("VW ") + QString(297, u'T');
        vehicles << vehicle.line();
    }
    writeFile(fx.addresses, joinLines(addresses));
    writeFile(fx.vehicles, joinLines(vehicles));
}

const QString line3 =
    QStringLiteral("Zeile 3: Feld 6 (Name, 90 Zeichen) passt nicht in Ansprechpartner.AnspName "
                   "(50 Zeichen); Felder 4 und 6 (Anrede, Name) ergeben 109 Zeichen, passen nicht "
                   "in Ansprechpartner.AnspBriefanrede (80 Zeichen)");
const QString line5 = QStringLiteral(
    "Zeile 5: Feld 8 (Straße, 90 Zeichen) passt nicht in Adress.AdreStrasse (60 Zeichen)");
const QString line8 = QStringLiteral("Zeile 8: nur 13 von 15 Feldern");
const QString vehicle10 =
    QStringLiteral("Zeile 10: Feld 2 (Hersteller und Typ) ergibt 297 Zeichen, passt nicht in "
                   "Fahrzeuge.FahrTyp (50 Zeichen)");

QStringList arguments(const BatchFixture& fx, const QStringList& extra)
{
    return QStringList{QStringLiteral("--company"),   QStringLiteral("3"),
                       QStringLiteral("--addresses"), fx.addresses,
                       QStringLiteral("--vehicles"),  fx.vehicles,
                       QStringLiteral("--work-dir"),  fx.work} +
           extra;
}

QList<int> rowCounts(const TestDatabase& db)
{
    QList<int> counts;
    for (const char* table : {"Adress", "Ansprechpartner", "Fahrzeuge", "Fahrzeuge_und_Personen"})
        counts << db.count(QLatin1String(table));
    return counts;
}

// What the reject file says of each line set aside: file, line and reason.
QStringList setAsideLines(const QString& path)
{
    QStringList lines;
    for (const QString& line : decodeWindows1252(readFile(path)).split(QStringLiteral("\r\n"))) {
        const QStringList cells = line.split(u'\t');
        if (cells.size() >= 3)
            lines << QFileInfo(cells.at(0)).fileName() + u' ' + cells.at(1) + u' ' + cells.at(2);
    }
    return lines;
}

// Each bad line as the reject file names it.
QStringList allFour()
{
    const QString word = QStringLiteral(" ausgelassen (fehlerhaft): ");
    const auto named = [&word](const char* file, const QString& text) {
        const qsizetype colon = text.indexOf(QStringLiteral(": "));
        return QLatin1String(file) + u' ' + text.mid(6, colon - 6) + word + text.mid(colon + 2);
    };
    return {named("DebiAddr", line3), named("DebiAddr", line5), named("DebiAddr", line8),
            named("DebiFzg", vehicle10)};
}

// The run's own counts, from Zusammenfassung.json: set aside per phase and in all.
QList<int> setAsideCounts(const QString& runFolder)
{
    const QJsonObject summary = runSummary(runFolder);
    const QJsonObject phases = summary.value(QStringLiteral("phases")).toObject();
    QList<int> counts;
    for (const char* phase : {"addressPass1", "addressPass2", "vehicles"})
        counts << phases.value(QLatin1String(phase))
                      .toObject()
                      .value(QStringLiteral("setAside"))
                      .toInt(-1);
    counts << summary.value(QStringLiteral("totals"))
                  .toObject()
                  .value(QStringLiteral("setAside"))
                  .toInt(-1);
    return counts;
}

} // namespace

class tst_BadLines : public QObject {
    Q_OBJECT

private slots:
    void trialRunNamesEveryBadLine();
    void widthsOfTheDatabaseItself();
    void textTheServerCannotHold();
    void plainRunEndsAtTheFirst();
    void setAsideConvertsTheRest();
    void mostSetAside_data();
    void mostSetAside();
};

void tst_BadLines::trialRunNamesEveryBadLine()
{
    BatchFixture fx;
    writeExport(fx);
    const QList<int> before = rowCounts(fx.db);
    QCOMPARE(fx.run(arguments(fx, {QStringLiteral("--dry-run")})), 4);
    QCOMPARE(rowCounts(fx.db), before);
    QCOMPARE(setAsideLines(fx.runFile("REJECTS.txt")), allFour());
    const QStringList log = logTexts(fx.runFile("LOG.txt"));
    for (const QString& line : allFour()) {
        const QString file = line.section(u' ', 0, 0);
        const QString inLog =
            line.section(u' ', 1, 1).prepend(QStringLiteral("Zeile ")) + QStringLiteral(" von ") +
            QDir::toNativeSeparators(file == QLatin1String("DebiAddr") ? fx.addresses
                                                                       : fx.vehicles) +
            u' ' + line.section(u' ', 2);
        QVERIFY2(log.contains(inLog), qPrintable(inLog));
    }
    const QStringList report = reportRows(fx.runFile("MIGRATION.csv"));
    QCOMPARE(report.filter(QStringLiteral(";ausgelassen (fehlerhaft): ")).size(), 4);
    QVERIFY(report.contains(QStringLiteral("DebiAddr;5;105;ausgelassen (fehlerhaft): ") +
                            line5.mid(9) + QStringLiteral(";;Hans Muster")));
    QCOMPARE(setAsideCounts(fx.runFolder()), (QList<int>{3, 0, 1, 4}));
    QVERIFY(
        fx.err->lines().first().endsWith(QStringLiteral("; 4 Zeilen ausgelassen (fehlerhaft)")));
}

// A street column widened on the server takes line 5's street: the run asks the database, not
// the schema it was made from.
void tst_BadLines::widthsOfTheDatabaseItself()
{
    if (!TestDatabase::onServer())
        QSKIP("SQLite changes no column's type");
    BatchFixture fx;
    fx.db.exec(QStringLiteral("ALTER TABLE Adress ALTER COLUMN AdreStrasse TYPE varchar(100)"));
    writeExport(fx);
    QCOMPARE(fx.run(arguments(fx, {QStringLiteral("--dry-run")})), 4);
    QStringList expected = allFour();
    expected.removeAt(1);
    QCOMPARE(setAsideLines(fx.runFile("REJECTS.txt")), expected);
}

// PostgreSQL holds no NUL in a text: a line with one is bad there, and only there.
void tst_BadLines::textTheServerCannotHold()
{
    BatchFixture fx;
    QByteArray line = AddressFields{QStringLiteral("101")}.line();
    line.replace("Musterstadt", QByteArray("Muster\0stadt", 12));
    writeFile(fx.addresses, joinLines({line, AddressFields{QStringLiteral("102")}.line()}));
    const bool server = TestDatabase::onServer();
    QCOMPARE(fx.run(arguments(fx, {QStringLiteral("--dry-run")})), server ? 4 : 0);
    const QStringList expected{QStringLiteral(
        "DebiAddr 1 ausgelassen (fehlerhaft): Feld 10 (Ort) passt nicht in Adress.AdreOrt: Ein "
        "Text mit einem NUL-Zeichen kann in PostgreSQL nicht gespeichert werden")};
    QCOMPARE(setAsideLines(fx.runFile("REJECTS.txt")), server ? expected : QStringList());
}

// Ends before anything of line 3 is written, the lines before it stored; once the line is
// corrected, the next run goes on from there.
void tst_BadLines::plainRunEndsAtTheFirst()
{
    BatchFixture fx;
    writeExport(fx);
    QCOMPARE(fx.run(arguments(fx, {})), 2);
    const QString description =
        QStringLiteral("Beschreibung: ") + line3 +
        QStringLiteral(". Die Zeilen davor sind gespeichert; ein Lauf nach der Korrektur setzt "
                       "hier fort. (Datei %1, Zeile 3)")
            .arg(QDir::toNativeSeparators(fx.addresses));
    QVERIFY2(fx.err->lines().contains(description), qPrintable(fx.err->text()));
    QCOMPARE(fx.db.count(QStringLiteral("Adress")), 2);
    QCOMPARE(fx.db.count(QStringLiteral("Ansprechpartner")), 2);
    QCOMPARE(setAsideCounts(fx.runFolder()), (QList<int>{0, 0, 0, 0}));

    // Line 3 corrected: the run ends at the next bad line, line 5.
    QList<QByteArray> lines = readFile(fx.addresses).split('\n');
    lines[2] = AddressFields{QStringLiteral("103")}.line() + '\r';
    writeFile(fx.addresses, lines.join('\n'));
    QCOMPARE(fx.run(arguments(fx, {})), 2);
    QVERIFY(fx.err->text().contains(line5 + QStringLiteral(". Die Zeilen davor")));
    QCOMPARE(fx.db.count(QStringLiteral("Adress")), 4);
    QCOMPARE(fx.db.count(QStringLiteral("Fahrzeuge")), 0);
}

void tst_BadLines::setAsideConvertsTheRest()
{
    BatchFixture fx;
    writeExport(fx);
    QCOMPARE(fx.run(arguments(fx, {QStringLiteral("--set-aside")})), 4);
    const QList<int> converted{9, 9, 8, 8};
    QCOMPARE(rowCounts(fx.db), converted);
    QCOMPARE(setAsideLines(fx.runFile("REJECTS.txt")), allFour());
    QCOMPARE(reportRows(fx.runFile("MIGRATION.csv"))
                 .filter(QStringLiteral("DebiFzg;3;103;ohne Besitzer"))
                 .size(),
             1);
    QCOMPARE(setAsideCounts(fx.runFolder()), (QList<int>{3, 0, 1, 4}));
    QCOMPARE(runSummary(fx.runFolder()).value(QStringLiteral("exitStatus")).toInt(-1), 4);

    // The same lines once more, nothing added.
    QCOMPARE(fx.run(arguments(fx, {QStringLiteral("--set-aside")})), 4);
    QCOMPARE(rowCounts(fx.db), converted);
    QCOMPARE(setAsideLines(fx.runFile("REJECTS.txt")), allFour());
    QVERIFY(fx.err->lines().contains(QStringLiteral("Importierte Adressen: 0")));
}

void tst_BadLines::mostSetAside_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("addresses");
    // What stderr says of it; empty: nothing.
    QTest::addColumn<QString>("said");
    // More than N: the run ends at the bad line that would be one too many, as without the
    // choice, and names the limit.
    QTest::newRow("as many as found")
        << QStringList{"--set-aside", "--max-set-aside", "4"} << 4 << 9 << "";
    QTest::newRow("one too many") << QStringList{"--set-aside", "--max-set-aside", "3"} << 2 << 9
                                  << "Mehr als 3 Zeilen ausgelassen (fehlerhaft), der Lauf endet "
                                     "hier. Zeile 10: ";
    QTest::newRow("none") << QStringList{"--set-aside", "--max-set-aside", "0"} << 2 << 2
                          << "Mehr als 0 Zeilen ausgelassen (fehlerhaft), der Lauf endet hier. "
                             "Zeile 3: ";
    QTest::newRow("trial run") << QStringList{"--dry-run", "--max-set-aside", "1"} << 2 << 0
                               << "Mehr als 1 Zeile ausgelassen (fehlerhaft), der Lauf endet "
                                  "hier. Zeile 5: ";
    // Slips of the command line: nothing started.
    QTest::newRow("a limit alone") << QStringList{"--max-set-aside", "3"} << 3 << 0
                                   << "--max-set-aside gilt nur mit --set-aside oder --dry-run.";
    QTest::newRow("a limit that is no number")
        << QStringList{"--set-aside", "--max-set-aside", "drei"} << 3 << 0
        << "--max-set-aside erwartet eine ganze Zahl ab 0, nicht \"drei\".";
}

void tst_BadLines::mostSetAside()
{
    QFETCH(QStringList, options);
    QFETCH(int, status);
    QFETCH(int, addresses);
    QFETCH(QString, said);
    BatchFixture fx;
    writeExport(fx);
    QCOMPARE(fx.run(arguments(fx, options)), status);
    QCOMPARE(fx.db.count(QStringLiteral("Adress")), addresses);
    QVERIFY2(fx.err->text().contains(said), qPrintable(fx.err->text()));
}

QTEST_GUILESS_MAIN(tst_BadLines)
#include "tst_BadLines.moc"
