// The window and the batch converter run the same engine: the same export files give the
// same rows and the same log lines through either.
#include "BatchFixture.h"
#include "FrmMainMorv.h"
#include "MandantComboBox.h"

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
};

// Converts the same lines once through the batch converter and once through the window, each with
// its own database and work folder. The batch run's rows, log and files then serve as the expected
// values for the window's.
void tst_FrontEndsAgree::sameRowsAndLogLines()
{
    BatchFixture batch;
    // Takes the number 417 before the export brings it. The window's database gets the very same
    // row, as content() compares this one too.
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
    // The connect string has to be in the settings before program.main() starts the window on this
    // database.
    settings.setConnectString(db.connectString());
    const QString addresses = db.folder() + QStringLiteral("/DebiAddr");
    const QString vehicles = db.folder() + QStringLiteral("/DebiFzg");
    writeFile(addresses, joinLines(addressLines()));
    writeFile(vehicles, joinLines(vehicleLines()));
    Program program;
    QVERIFY(program.main());
    FrmMainMorv* window = program.mainWindow();
    QVERIFY(window);
    // Company 3 was added to this database above.
    window->ComboMandant->setValue(QStringLiteral("3"));
    window->Paddr->setText(addresses);
    window->Pfzg->setText(vehicles);
    // The results are read only after the conversion has ended.
    QVERIFY(startAndWait(window));

    // The window's list shows what the batch converter writes to standard output, line for line
    // and in the same order.
    QCOMPARE(window->logLines(), batchLog);
    QCOMPARE(window->CountA->text(), QStringLiteral("3"));
    QCOMPARE(window->CountF->text(), QStringLiteral("2"));
    QCOMPARE(program.interaction->messages.size(), 1);
    // The window has no summary: where the lines are it did not take follows the final text.
    QCOMPARE(program.interaction->messages.first().text,
             QStringLiteral("Daten erfogreich importiert !\n\nAbgelehnte Zeilen: 1, Zeilen mit "
                            "doppeltem Schlüssel: 1; sie stehen in ") +
                 QDir::toNativeSeparators(
                     QDir(program.workFolder).filePath(QStringLiteral("REJECTS.txt"))));
    QCOMPARE(content(db), content(batch.db));
    // The same migration report, but for the folder of the export files.
    const auto report = [](const QString& workFolder, const QString& exportFolder) {
        // The report names the export files by their path, and each side has them in its own
        // folder. Both folders become EXPORT before the comparison; the path is turned into local
        // 8-bit text because the file is searched as bytes.
        return readFile(QDir(workFolder).filePath(QStringLiteral("MIGRATION.csv")))
            .replace(QDir::toNativeSeparators(exportFolder).toLocal8Bit(), "EXPORT");
    };
    const QByteArray windowReport = report(program.workFolder, db.folder());
    QCOMPARE(windowReport, report(batch.work, batch.db.folder()));
    const auto rejects = [](const QString& workFolder, const QString& exportFolder) {
        return readFile(QDir(workFolder).filePath(QStringLiteral("REJECTS.txt")))
            .replace(QDir::toNativeSeparators(exportFolder).toLocal8Bit(), "EXPORT");
    };
    QCOMPARE(rejects(program.workFolder, db.folder()), rejects(batch.work, batch.db.folder()));
    // The header, four address lines, four vehicle lines.
    QCOMPARE(windowReport.count("\r\n"), 1 + 4 + 4);
}

// The window needs a full GUI application, which QTEST_GUILESS_MAIN would not create.
QTEST_MAIN(tst_FrontEndsAgree)
#include "tst_FrontEndsAgree.moc"
