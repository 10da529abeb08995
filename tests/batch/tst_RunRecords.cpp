// The record of a migration done over days in one work folder: a run, a trial run, a rerun and
// an undo's trial run each leave a folder of their own that no later run changes, every row of a
// line converted before names the Orb key it went to, and each summary says what stderr said.
#include "BatchFixture.h"
#include "CsvReader.h"
#include "ExportLine.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>

using namespace morv;
using namespace morv::test;

namespace {

// The whole numbers of the first stderr line that matches, in their order.
QList<qint64> printed(const QStringList& lines, const QString& pattern)
{
    const QRegularExpression expression(pattern);
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = expression.match(line);
        if (!match.hasMatch())
            continue;
        QList<qint64> numbers;
        for (int i = 1; i <= expression.captureCount(); ++i)
            numbers << match.captured(i).toLongLong();
        return numbers;
    }
    return {-1};
}

QList<qint64> figures(const QJsonObject& phase, const QStringList& names)
{
    QList<qint64> numbers;
    for (const QString& name : names)
        numbers << qint64(phase.value(name).toDouble(-1));
    return numbers;
}

} // namespace

class tst_RunRecords : public QObject {
    Q_OBJECT

private slots:
    void aMigrationOverDaysKeepsEveryRunsRecord();
    void failedRunsSummarySaysSo();
};

// What stderr said, the summary says: counts per phase, the counters, the exit status.
static void compareSummaryWithStderr(const QJsonObject& summary, const QStringList& err, int status)
{
    QCOMPARE(summary.value(QStringLiteral("ended")).toBool(), true);
    QCOMPARE(summary.value(QStringLiteral("state")).toString(), QStringLiteral("beendet"));
    QCOMPARE(summary.value(QStringLiteral("exitStatus")).toInt(-1), status);
    QCOMPARE(summary.value(QStringLiteral("programVersion")).toString(), QStringLiteral("1.0.3"));
    QVERIFY(!summary.value(QStringLiteral("database")).toString().isEmpty());
    QVERIFY(QDateTime::fromString(summary.value(QStringLiteral("start")).toString(), Qt::ISODate) <=
            QDateTime::fromString(summary.value(QStringLiteral("end")).toString(), Qt::ISODate));
    const QJsonObject totals = summary.value(QStringLiteral("totals")).toObject();
    const QJsonObject phases = summary.value(QStringLiteral("phases")).toObject();
    if (phases.isEmpty()) {
        const QJsonObject passes = summary.value(QStringLiteral("passes")).toObject();
        QCOMPARE(printed(err, QStringLiteral(R"(^Entfernte Adressen: (\d+)$)")),
                 figures(totals, {QStringLiteral("removedAddresses")}));
        QCOMPARE(printed(err, QStringLiteral(R"(^Entfernte Fahrzeuge: (\d+)$)")),
                 figures(totals, {QStringLiteral("removedVehicles")}));
        const QStringList names{QStringLiteral("considered"), QStringLiteral("removed"),
                                QStringLiteral("kept")};
        QCOMPARE(printed(err, QStringLiteral(R"(^  Fahrzeuge: (\d+) betrachtet, (\d+) entfernt, )"
                                             R"((\d+) behalten)")),
                 figures(passes.value(QStringLiteral("vehicles")).toObject(), names));
        QCOMPARE(printed(err, QStringLiteral(R"(^  Adressen: (\d+) betrachtet, (\d+) entfernt, )"
                                             R"((\d+) behalten)")),
                 figures(passes.value(QStringLiteral("addresses")).toObject(), names));
        return;
    }
    QCOMPARE(printed(err, QStringLiteral(R"(^Importierte Adressen: (\d+)$)")),
             figures(totals, {QStringLiteral("importedAddresses")}));
    QCOMPARE(printed(err, QStringLiteral(R"(^Importierte Fahrzeuge: (\d+)$)")),
             figures(totals, {QStringLiteral("importedVehicles")}));
    QCOMPARE(
        printed(err, QStringLiteral(R"(^  Adressen, Durchgang 1: (\d+) Zeilen, (\d+) )"
                                    R"(importiert, (\d+) bereits konvertiert, (\d+) doppelt )"
                                    R"(in der Datei, (\d+) zurückgestellt, (\d+) abgelehnt;)")),
        figures(phases.value(QStringLiteral("addressPass1")).toObject(),
                {QStringLiteral("read"), QStringLiteral("imported"),
                 QStringLiteral("convertedBefore"), QStringLiteral("repeated"),
                 QStringLiteral("deferred"), QStringLiteral("rejected")}));
    QCOMPARE(printed(err, QStringLiteral(R"(^  Adressen, Durchgang 2: (\d+) Zeilen, (\d+) )"
                                         R"(importiert, davon (\d+) mit neuer ID, (\d+) bereits )"
                                         R"(konvertiert, (\d+) doppelt in der Datei, (\d+) )"
                                         R"(abgelehnt;)")),
             figures(phases.value(QStringLiteral("addressPass2")).toObject(),
                     {QStringLiteral("read"), QStringLiteral("imported"), QStringLiteral("reKeyed"),
                      QStringLiteral("convertedBefore"), QStringLiteral("repeated"),
                      QStringLiteral("rejected")}));
    QCOMPARE(printed(err, QStringLiteral(R"(^  Fahrzeuge: (\d+) Zeilen, (\d+) importiert, (\d+) )"
                                         R"(ohne Besitzer, (\d+) bereits importiert, (\d+) )"
                                         R"(doppelt in der Datei, (\d+) abgelehnt;)")),
             figures(phases.value(QStringLiteral("vehicles")).toObject(),
                     {QStringLiteral("read"), QStringLiteral("imported"),
                      QStringLiteral("withoutOwner"), QStringLiteral("importedBefore"),
                      QStringLiteral("repeated"), QStringLiteral("rejected")}));
    for (const QJsonValue& phase : phases)
        QCOMPARE(phase.toObject().value(QStringLiteral("setAside")).toInt(-1), 0);
}

// A real run (an Orb address holds export key 100, so that line is re-keyed), a trial run, a
// rerun and an undo's trial run, one after the other in the same work folder.
void tst_RunRecords::aMigrationOverDaysKeepsEveryRunsRecord()
{
    BatchFixture fx;
    fx.db.exec(QStringLiteral(
        "INSERT INTO Adress (AdreAddrId, CreateBy, RecordID) VALUES (100, 'ORB', 1)"));
    writeFile(fx.addresses, joinLines({AddressFields{QStringLiteral("100")}.line(),
                                       AddressFields{QStringLiteral("200")}.line()}));
    const VehicleFields moved{.owner = QStringLiteral("100"), .plate = QStringLiteral("HH-A 100")};
    const VehicleFields stayed{.owner = QStringLiteral("200"), .plate = QStringLiteral("HH-B 200")};
    writeFile(fx.vehicles, joinLines({moved.line(), stayed.line()}));
    const QStringList convert{QStringLiteral("--company"),   QStringLiteral("3"),
                              QStringLiteral("--addresses"), fx.addresses,
                              QStringLiteral("--vehicles"),  fx.vehicles,
                              QStringLiteral("--work-dir"),  fx.work};
    struct Run {
        QString name;
        QStringList arguments;
        QString kind;
        QString folder;
        QStringList err;
    };
    QList<Run> runs{
        {QStringLiteral("run"), convert, QStringLiteral("Konvertierung"), {}, {}},
        {QStringLiteral("trial run"),
         convert + QStringList{QStringLiteral("--dry-run")},
         QStringLiteral("Probelauf"),
         {},
         {}},
        {QStringLiteral("rerun"), convert, QStringLiteral("Konvertierung"), {}, {}},
        {QStringLiteral("undo's trial run"),
         {QStringLiteral("--undo"), QStringLiteral("--company"), QStringLiteral("3"),
          QStringLiteral("--work-dir"), fx.work, QStringLiteral("--dry-run")},
         QStringLiteral("Rücknahme-Probelauf"),
         {},
         {}},
    };
    QByteArray firstReport;
    for (Run& run : runs) {
        QCOMPARE(fx.run(run.arguments), 0);
        run.err = fx.err->lines();
        run.folder = fx.runFolder();
        QVERIFY2(QFileInfo(run.folder).isDir(), qPrintable(run.name + u' ' + run.folder));
        if (firstReport.isEmpty())
            firstReport = readFile(QDir(run.folder).filePath(QStringLiteral("MIGRATION.csv")));
    }

    // Four folders of their own, named by start and kind, in Berichte of the work folder.
    static const QRegularExpression name(
        QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d-\d\d-\d\d (\S+)( \(\d+\))?$)"));
    QStringList folders;
    for (const Run& run : std::as_const(runs)) {
        QCOMPARE(QFileInfo(run.folder).absolutePath(),
                 QDir(fx.work).filePath(QStringLiteral("Berichte")));
        const QRegularExpressionMatch match = name.match(QFileInfo(run.folder).fileName());
        QVERIFY2(match.hasMatch(), qPrintable(run.folder));
        QCOMPARE(match.captured(1), run.kind);
        folders << run.folder;
        for (const char* file : {"LOG.txt", "Zusammenfassung.json"})
            QVERIFY2(QFile::exists(QDir(run.folder).filePath(QLatin1String(file))), file);
    }
    folders.removeDuplicates();
    QCOMPARE(folders.size(), 4);
    QCOMPARE(QDir(QDir(fx.work).filePath(QStringLiteral("Berichte")))
                 .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                 .size(),
             4);

    // The first run's report, with the row of the re-keyed line and its new key, as it was.
    const int newKey =
        fx.db.scalar(QStringLiteral("SELECT AdreAddrId FROM Adress WHERE CreateBy='/100/'"))
            .toInt();
    QVERIFY(newKey > 200);
    const auto vehicleKey = [&fx](const VehicleFields& v) {
        return fx.db
            .scalar(QStringLiteral("SELECT FahrFahrzeugID FROM Fahrzeuge WHERE CreateBy=?"),
                    {u'/' + v.owner + u'/' + v.plate + u'/' + v.chassis + u'/'})
            .toInt();
    };
    const QString first = QDir(runs.at(0).folder).filePath(QStringLiteral("MIGRATION.csv"));
    QCOMPARE(readFile(first), firstReport);
    QVERIFY(reportRows(first).contains(
        QStringLiteral("DebiAddr;1;100;neue ID;%1;Hans Muster").arg(newKey)));
    // The rerun's report names where the lines converted before went.
    QCOMPARE(reportRows(QDir(runs.at(2).folder).filePath(QStringLiteral("MIGRATION.csv"))),
             (QStringList{
                 QStringLiteral("DebiAddr;1;100;bereits konvertiert;%1;Hans Muster").arg(newKey),
                 QStringLiteral("DebiAddr;2;200;bereits konvertiert;200;Hans Muster"),
                 QStringLiteral("DebiFzg;1;100;Fahrzeug schon importiert;%1;HH-A 100")
                     .arg(vehicleKey(moved)),
                 QStringLiteral("DebiFzg;2;200;Fahrzeug schon importiert;%1;HH-B 200")
                     .arg(vehicleKey(stayed))}));
    // The trial run found what the rerun found.
    QCOMPARE(reportRows(QDir(runs.at(1).folder).filePath(QStringLiteral("MIGRATION.csv"))),
             reportRows(QDir(runs.at(2).folder).filePath(QStringLiteral("MIGRATION.csv"))));
    QVERIFY(reportRows(QDir(runs.at(3).folder).filePath(QStringLiteral("UNDO.csv"))).size() == 4);

    // Each summary says what its stderr said.
    for (const Run& run : std::as_const(runs)) {
        const QJsonObject summary = runSummary(run.folder);
        QCOMPARE(summary.value(QStringLiteral("kind")).toString(), run.kind);
        QCOMPARE(summary.value(QStringLiteral("folder")).toString(),
                 QDir::toNativeSeparators(run.folder));
        compareSummaryWithStderr(summary, run.err, 0);
        if (QTest::currentTestFailed()) {
            qWarning("%s", qPrintable(run.name));
            return;
        }
    }
    // The work folder's copies are the latest runs' and say so.
    const QByteArray copy = readFile(fx.workFile("MIGRATION.csv"));
    QCOMPARE(copy.mid(copy.indexOf("\r\n") + 2),
             readFile(QDir(runs.at(2).folder).filePath(QStringLiteral("MIGRATION.csv"))));
    QVERIFY(copy.left(copy.indexOf("\r\n"))
                .contains(encodeWindows1252(
                    QDir::toNativeSeparators(QDir(fx.work).relativeFilePath(runs.at(2).folder)))));
}

// A run a failure ended: its summary says so with the batch converter's exit status, and names
// its files.
void tst_RunRecords::failedRunsSummarySaysSo()
{
    BatchFixture fx;
    QList<QByteArray> lines;
    for (int key = 1; key <= 3; ++key)
        lines << AddressFields{QString::number(key)}.line();
    // A line cut short ends the run in its first pass, after its summary was begun.
    lines.insert(2, "\"3\",\"kurz\"");
    writeFile(fx.addresses, joinLines(lines));
    QCOMPARE(fx.run(), 2);
    const QJsonObject failed = runSummary(fx.runFolder());
    QCOMPARE(failed.value(QStringLiteral("exitStatus")).toInt(-1), 2);
    QCOMPARE(failed.value(QStringLiteral("ended")).toBool(), true);
    compareSummaryWithStderr(failed, fx.err->lines(), 2);
    const QJsonObject files = failed.value(QStringLiteral("files")).toObject();
    QCOMPARE(files.value(QStringLiteral("addresses")).toString(),
             QDir::toNativeSeparators(fx.addresses));
    QCOMPARE(files.value(QStringLiteral("report")).toString(),
             QDir::toNativeSeparators(fx.runFile("MIGRATION.csv")));
    QCOMPARE(failed.value(QStringLiteral("company")).toInt(), 3);
}

QTEST_GUILESS_MAIN(tst_RunRecords)
#include "tst_RunRecords.moc"
