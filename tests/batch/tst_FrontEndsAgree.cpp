// The window and the batch converter run the same engine: the same export files give the
// same rows, the same log lines and the same record of the run through either.
#include "BatchFixture.h"
#include "FrmMainMorv.h"
#include "MandantComboBox.h"
#include "RunRecordFiles.h"
#include "WindowMenus.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace morv;
using namespace morv::test;

namespace {
// Every row of every table the program writes, without the columns that hold the time of
// the run.
QList<QVariantList> content(const TestDatabase& db)
{
    QList<QVariantList> all;
    const QStringList tables{
        "Adress",    "Ansprechpartner",        "AddrFreiFelder", "AddrToComp",     "Banks",
        "Fahrzeuge", "Fahrzeuge_und_Personen", "Kilometerstand", "Fahr_Freifelder"};
    for (const QString& table : tables) {
        QStringList columns;
        // The columns are asked of the database, so one added to a table later is compared without
        // a change here. Field 1 of each table_info row is the column's name.
        for (const QVariantList& info :
             db.rows(QStringLiteral("PRAGMA table_info(%1)").arg(table))) {
            const QString name = info.at(1).toString();
            if (name != QLatin1String("CreateDate") && name != QLatin1String("ChangeDate") &&
                name != QLatin1String("FaPeVon") && name != QLatin1String("KmstDatum"))
                columns << name;
        }
        // The table's name stands as a row of its own before its rows, so a row cannot pass from
        // one table to the next unnoticed.
        all << QVariantList{table};
        // SQL promises no order without ORDER BY. RecordID is itself among the columns compared,
        // so both front ends must also number their rows alike.
        all << db.rows(
            QStringLiteral("SELECT %1 FROM %2 ORDER BY RecordID").arg(columns.join(u','), table));
    }
    return all;
}

// Four lines with different fates: 417 is already taken in both databases, x is no number, and
// 00815 has leading zeros. The window counts three of them as imported.
QList<QByteArray> addressLines()
{
    AddressFields second{QStringLiteral("417")};
    second.second = QStringLiteral("Frau Meier");
    return {AddressFields{QStringLiteral("1")}.line(), second.line(),
            AddressFields{QStringLiteral("x")}.line(),
            AddressFields{QStringLiteral("00815")}.line()};
}

// 417 comes twice with the same fields, and 9 belongs to no address line. 0815 has one zero fewer
// than its address line, so the two agree as numbers but not as text. Two of the four count as
// imported.
QList<QByteArray> vehicleLines()
{
    return {VehicleFields{QStringLiteral("417")}.line(),
            VehicleFields{QStringLiteral("0815")}.line(),
            VehicleFields{QStringLiteral("417")}.line(), VehicleFields{QStringLiteral("9")}.line()};
}
} // namespace

class tst_FrontEndsAgree : public QObject {
    Q_OBJECT

private slots:
    void sameRowsAndLogLines();
    void undoRemovesTheSame();
};

void tst_FrontEndsAgree::sameRowsAndLogLines()
{
    BatchFixture batch;
    batch.db.exec(QStringLiteral(
        "INSERT INTO Adress (AdreAddrId, CreateBy, RecordID) VALUES (417, 'ORB', 1)"));
    writeFile(batch.addresses, joinLines(addressLines()));
    writeFile(batch.vehicles, joinLines(vehicleLines()));
    QCOMPARE(batch.run(), 0);
    const QStringList batchLog = batch.out->lines();

    SettingsSandbox settings;
    TestDatabase db;
    db.addCompany(3, QStringLiteral("Werkstatt Nord"));
    db.addStaff(77, 3, true);
    db.exec(QStringLiteral(
        "INSERT INTO Adress (AdreAddrId, CreateBy, RecordID) VALUES (417, 'ORB', 1)"));
    settings.setConnectString(db.connectString());
    const QString addresses = db.folder() + QStringLiteral("/DebiAddr");
    const QString vehicles = db.folder() + QStringLiteral("/DebiFzg");
    writeFile(addresses, joinLines(addressLines()));
    writeFile(vehicles, joinLines(vehicleLines()));
    Program program;
    QVERIFY(program.main());
    FrmMainMorv* window = program.mainWindow();
    QVERIFY(window);
    window->ComboMandant->setValue(QStringLiteral("3"));
    window->Paddr->setText(addresses);
    window->Pfzg->setText(vehicles);
    QVERIFY(startAndWait(window));

    QCOMPARE(window->logLines(), batchLog);
    QCOMPARE(window->CountA->text(), QStringLiteral("3"));
    QCOMPARE(window->CountF->text(), QStringLiteral("2"));
    QCOMPARE(program.interaction->messages.size(), 1);
    // The window has no summary: what the batch converter's counts, which report holds the
    // lines and the run's folder follow the final text.
    const QString windowRun = window->lastRunFolder();
    QVERIFY2(windowRun.startsWith(QDir(program.workFolder).filePath(QStringLiteral("Berichte/"))),
             qPrintable(windowRun));
    QCOMPARE(program.interaction->messages.first().text,
             completedMessage(window, {.addresses = 3,
                                       .vehicles = 2,
                                       .withoutOwner = 1,
                                       .repeated = 1,
                                       .rejected = 1,
                                       .reKeyed = 1}));
    QCOMPARE(content(db), content(batch.db));
    // The same reports and log in each run's folder, and in their copies in the work folder,
    // but for the folder of the export files.
    const QString batchRun = batch.runFolder();
    const auto file = [](const QString& folder, const char* name, const QString& exportFolder) {
        return readFile(QDir(folder).filePath(QLatin1String(name)))
            .replace(QDir::toNativeSeparators(exportFolder).toLocal8Bit(), "EXPORT");
    };
    for (const char* name : {"MIGRATION.csv", "REJECTS.txt"}) {
        const QByteArray windowFile = file(windowRun, name, db.folder());
        QCOMPARE(windowFile, file(batchRun, name, batch.db.folder()));
        // The copy: a first line that names the run's folder, then the same.
        const QByteArray copy = file(program.workFolder, name, db.folder());
        QCOMPARE(copy.mid(copy.indexOf("\r\n") + 2), windowFile);
        QVERIFY(copy.left(copy.indexOf("\r\n"))
                    .contains(QDir::toNativeSeparators(QStringLiteral("Berichte/") +
                                                       QFileInfo(windowRun).fileName())
                                  .toLocal8Bit()));
    }
    QCOMPARE(logTexts(QDir(windowRun).filePath(QStringLiteral("LOG.txt"))),
             logTexts(batch.runFile("LOG.txt")));
    QCOMPARE(logTexts(QDir(windowRun).filePath(QStringLiteral("LOG.txt"))), batchLog);
    // The header, four address lines, four vehicle lines.
    QCOMPARE(file(windowRun, "MIGRATION.csv", db.folder()).count("\r\n"), 1 + 4 + 4);
    // The same summary, but for the files, the database and the times.
    const QJsonObject windowSummary = runSummary(windowRun);
    const QJsonObject batchSummary = runSummary(batchRun);
    QCOMPARE(comparableCounts(windowSummary), comparableCounts(batchSummary));
    for (const char* key : {"kind", "state", "ended", "exitStatus", "company", "programVersion"})
        QCOMPARE(windowSummary.value(QLatin1String(key)), batchSummary.value(QLatin1String(key)));
    QCOMPARE(windowSummary.value(QStringLiteral("exitStatus")).toInt(-1), 0);
    QCOMPARE(windowSummary.value(QStringLiteral("totals"))
                 .toObject()
                 .value(QStringLiteral("importedAddresses"))
                 .toInt(),
             3);
}

// Import zurücknehmen in the window takes back what morvtoorb-batch --undo takes back: the same
// rows stay, with the same log and the same UNDO.csv.
void tst_FrontEndsAgree::undoRemovesTheSame()
{
    // What a person changed since the import: the odometer reading of the first vehicle.
    const QString changed = QStringLiteral(
        "UPDATE Kilometerstand SET KmstStand=12000, ChangeBy='meier' WHERE KmstFahrzeugID IN "
        "(SELECT FaPeFahrzeugID FROM Fahrzeuge_und_Personen WHERE FAPEADDRID=417)");
    BatchFixture batch;
    writeFile(batch.addresses, joinLines(addressLines()));
    writeFile(batch.vehicles, joinLines(vehicleLines()));
    QCOMPARE(batch.run(), 0);
    batch.db.exec(changed);
    QCOMPARE(batch.run({QStringLiteral("--undo"), QStringLiteral("--company"), QStringLiteral("3"),
                        QStringLiteral("--work-dir"), batch.work}),
             0);
    const QStringList batchLog = batch.out->lines();

    SettingsSandbox settings;
    TestDatabase db;
    db.addCompany(3, QStringLiteral("Werkstatt Nord"));
    db.addStaff(77, 3, true);
    settings.setConnectString(db.connectString());
    writeFile(db.folder() + QStringLiteral("/DebiAddr"), joinLines(addressLines()));
    writeFile(db.folder() + QStringLiteral("/DebiFzg"), joinLines(vehicleLines()));
    Program program;
    QVERIFY(program.main());
    FrmMainMorv* window = program.mainWindow();
    window->ComboMandant->setValue(QStringLiteral("3"));
    window->Paddr->setText(db.folder() + QStringLiteral("/DebiAddr"));
    window->Pfzg->setText(db.folder() + QStringLiteral("/DebiFzg"));
    QVERIFY(startAndWait(window));
    db.exec(changed);
    program.interaction->clear();
    program.interaction->onChoice = [](const RecordingInteraction::Message& message) {
        return int(message.buttons.indexOf(QStringLiteral("Zurücknehmen")));
    };
    QVERIFY(triggerAndWait(window, window->menus().mnuRuecknahme));

    QCOMPARE(content(db), content(batch.db));
    QCOMPARE(db.count(QStringLiteral("Adress")), 1);
    QCOMPARE(window->logLines(), batchLog);
    QCOMPARE(readFile(QDir(window->lastRunFolder()).filePath(QStringLiteral("UNDO.csv"))),
             readFile(batch.runFile("UNDO.csv")));
    const QJsonObject windowSummary = runSummary(window->lastRunFolder());
    const QJsonObject batchSummary = runSummary(batch.runFolder());
    for (const char* key : {"kind", "state", "exitStatus", "company", "totals"})
        QCOMPARE(windowSummary.value(QLatin1String(key)), batchSummary.value(QLatin1String(key)));
    // The window's box begins with the text the batch converter prints first.
    const QString finalText = program.interaction->messages.last().text;
    QVERIFY2(batch.err->lines().first() ==
                 QStringLiteral("Info: ") + finalText.left(finalText.indexOf(u'\n')),
             qPrintable(finalText));
}

// The window needs a full GUI application, which QTEST_GUILESS_MAIN would not create.
QTEST_MAIN(tst_FrontEndsAgree)
#include "tst_FrontEndsAgree.moc"
