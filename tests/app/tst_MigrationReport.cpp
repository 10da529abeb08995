// MIGRATION.csv as a German spreadsheet reads it: ";" between fields, Windows-1252, CR LF,
// a field quoted only where it must be, and nothing the spreadsheet would run; the run's own in
// its folder, and the latest run's copy in the work folder after a line that says whose it is.
#include "CsvReader.h"
#include "ExportLine.h"
#include "MigrationReport.h"
#include "TestDatabase.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace morv;
using namespace morv::test;

class tst_MigrationReport : public QObject {
    Q_OBJECT

private slots:
    void fieldsReadBack_data();
    void fieldsReadBack();
    void copyIsTheLatestRunsAndSaysSo();
    void markedUnfinishedUntilTheRunEnds();
};

namespace {

// A work folder with the folders of two runs.
struct ReportFolders {
    ReportFolders()
    {
        QDir(dir.path()).mkpath(QStringLiteral("Berichte/1"));
        QDir(dir.path()).mkpath(QStringLiteral("Berichte/2"));
    }
    QString work() const { return dir.path(); }
    QString run(int n) const
    {
        return QDir(dir.path()).filePath(QStringLiteral("Berichte/%1").arg(n));
    }
    QString file(const QString& folder) const
    {
        return QDir(folder).filePath(QStringLiteral("MIGRATION.csv"));
    }

    QTemporaryDir dir;
};

// The copy's first line, as the report's first row.
const QString copyNote = QStringLiteral("Kopie aus dem letzten Lauf, Berichte\\1; mehr dort");

QList<QStringList> rowsOf(const QString& path)
{
    bool ok = false;
    const QList<QStringList> rows = readCsv(decodeWindows1252(readFile(path)), &ok);
    return ok ? rows : QList<QStringList>{{QStringLiteral("not CSV")}};
}

} // namespace

void tst_MigrationReport::fieldsReadBack_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("readBack");
    QTest::newRow("plain") << "Hans Muster" << QByteArray("Hans Muster") << "Hans Muster";
    QTest::newRow("umlauts in Windows-1252") << "Bäckerei Größe"
                                             << QByteArray("B\xE4"
                                                           "ckerei Gr\xF6\xDF"
                                                           "e")
                                             << "Bäckerei Größe";
    QTest::newRow("separator") << "Korn; Söhne" << QByteArray("\"Korn; S\xF6hne\"")
                               << "Korn; Söhne";
    QTest::newRow("quotes") << "Der \"Chef\"" << QByteArray("\"Der \"\"Chef\"\"\"")
                            << "Der \"Chef\"";
    QTest::newRow("line break") << "Zeile\r\nzwei" << QByteArray("\"Zeile\r\nzwei\"")
                                << "Zeile\r\nzwei";
    QTest::newRow("formula is shown, not run")
        << "=HYPERLINK(\"x\")" << QByteArray("\"'=HYPERLINK(\"\"x\"\")\"") << "'=HYPERLINK(\"x\")";
    QTest::newRow("negative number stays a number") << "-5" << QByteArray("-5") << "-5";
}

void tst_MigrationReport::fieldsReadBack()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, stored);
    QFETCH(QString, readBack);
    const ReportFolders folders;
    MigrationReport report(folders.work());
    report.startRun(folders.run(1), copyNote);
    report.add({LineResult{QStringLiteral("DebiAddr"), 7, QStringLiteral("0815"),
                           LineOutcome::NewKey, 912, name}});
    report.endRun();
    report.close();
    QCOMPARE(report.path(), folders.file(folders.run(1)));
    const QByteArray bytes = readFile(report.path());
    QCOMPARE(bytes, QByteArray("Datei;Zeile;Exportschl\xFCssel;Ergebnis;Orb-Schl\xFCssel;"
                               "Name oder Kennzeichen\r\n"
                               "DebiAddr;7;0815;neue ID;912;") +
                        stored + "\r\n");
    bool ok = false;
    const QList<QStringList> rows = readCsv(decodeWindows1252(bytes), &ok);
    QVERIFY(ok);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(1), QStringList({"DebiAddr", "7", "0815", "neue ID", "912", readBack}));
}

// Each run keeps its own report; the copy in the work folder is the latest run's, and its first
// row says so.
void tst_MigrationReport::copyIsTheLatestRunsAndSaysSo()
{
    const ReportFolders folders;
    MigrationReport report(folders.work());
    const QStringList row{"DebiFzg", "1", "9", "ohne Besitzer", "", "HH-AB 1"};
    report.startRun(folders.run(1), QStringLiteral("erster"));
    report.add({LineResult{QStringLiteral("DebiFzg"), 1, QStringLiteral("9"),
                           LineOutcome::WithoutOwner, std::nullopt, QStringLiteral("HH-AB 1")}});
    report.endRun();
    QCOMPARE(
        rowsOf(report.file().copyPath()),
        QList<QStringList>({{QStringLiteral("erster")}, MigrationReport::headerFields(), row}));
    report.startRun(folders.run(2), copyNote);
    report.endRun();
    report.close();

    QCOMPARE(rowsOf(folders.file(folders.run(1))),
             QList<QStringList>({MigrationReport::headerFields(), row}));
    QCOMPARE(rowsOf(folders.file(folders.run(2))),
             QList<QStringList>({MigrationReport::headerFields()}));
    QCOMPARE(report.file().copyPath(), folders.file(folders.work()));
    QCOMPARE(rowsOf(report.file().copyPath()),
             QList<QStringList>({{copyNote}, MigrationReport::headerFields()}));
}

// A run killed or crashed leaves a report that says so in its last line, after the rows of every
// batch it stored; the line goes when the run ends.
void tst_MigrationReport::markedUnfinishedUntilTheRunEnds()
{
    const ReportFolders folders;
    MigrationReport report(folders.work());
    const QString file = QStringLiteral("DebiAddr");
    // The run's own report, checked to stand in the copy after its first row.
    const auto rowsRead = [&] {
        QList<QStringList> copy = rowsOf(report.file().copyPath());
        const QList<QStringList> own = rowsOf(report.path());
        if (copy.value(0) != QStringList{copyNote} || copy.mid(1) != own)
            return QList<QStringList>{{QStringLiteral("copy differs")}};
        return own;
    };
    const QStringList unfinished{QStringLiteral("Lauf nicht beendet")};
    const QStringList first{file, "1", "1", "importiert", "1", "Hans Muster"};
    const QStringList second{file, "2", "x", "abgelehnt", "", "Eva Muster"};

    report.startRun(folders.run(1), copyNote);
    QCOMPARE(rowsRead(), QList<QStringList>({MigrationReport::headerFields(), unfinished}));
    report.add({LineResult{file, 1, QStringLiteral("1"), LineOutcome::Imported, 1,
                           QStringLiteral("Hans Muster")}});
    QCOMPARE(rowsRead(), QList<QStringList>({MigrationReport::headerFields(), first, unfinished}));
    report.add({LineResult{file, 2, QStringLiteral("x"), LineOutcome::Rejected, std::nullopt,
                           QStringLiteral("Eva Muster")}});
    QCOMPARE(rowsRead(),
             QList<QStringList>({MigrationReport::headerFields(), first, second, unfinished}));

    report.endRun();
    QCOMPARE(rowsRead(), QList<QStringList>({MigrationReport::headerFields(), first, second}));
    QVERIFY(readFile(report.path()).endsWith("Eva Muster\r\n"));
    QVERIFY(readFile(report.file().copyPath()).endsWith("Eva Muster\r\n"));
}

QTEST_GUILESS_MAIN(tst_MigrationReport)
#include "tst_MigrationReport.moc"
