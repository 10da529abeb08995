// MIGRATION.csv as a German spreadsheet reads it: ";" between fields, Windows-1252, CR LF,
// a field quoted only where it must be, and nothing the spreadsheet would run.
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
    void emptiedWhenARunStarts();
    void markedUnfinishedUntilTheRunEnds();
};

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
    QTemporaryDir dir;
    MigrationReport report(dir.path());
    report.startRun();
    report.add({LineResult{QStringLiteral("DebiAddr"), 7, QStringLiteral("0815"),
                           LineOutcome::NewKey, 912, name}});
    report.endRun();
    report.close();
    const QByteArray bytes = readFile(QDir(dir.path()).filePath(QStringLiteral("MIGRATION.csv")));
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

void tst_MigrationReport::emptiedWhenARunStarts()
{
    QTemporaryDir dir;
    MigrationReport report(dir.path());
    report.startRun();
    report.add({LineResult{QStringLiteral("DebiFzg"), 1, QStringLiteral("9"),
                           LineOutcome::WithoutOwner, std::nullopt, QStringLiteral("HH-AB 1")}});
    report.startRun();
    report.endRun();
    report.close();
    bool ok = false;
    const QList<QStringList> rows = readCsv(decodeWindows1252(readFile(report.path())), &ok);
    QVERIFY(ok);
    QCOMPARE(rows, QList<QStringList>({MigrationReport::headerFields()}));
}

// A run killed or crashed leaves a report that says so in its last line, after the rows of every
// batch it stored; the line goes when the run ends.
void tst_MigrationReport::markedUnfinishedUntilTheRunEnds()
{
    QTemporaryDir dir;
    MigrationReport report(dir.path());
    const QString file = QStringLiteral("DebiAddr");
    const auto rowsRead = [&] {
        bool ok = false;
        const QList<QStringList> rows = readCsv(decodeWindows1252(readFile(report.path())), &ok);
        return ok ? rows : QList<QStringList>{{QStringLiteral("not CSV")}};
    };
    const QStringList unfinished{QStringLiteral("Lauf nicht beendet")};
    const QStringList first{file, "1", "1", "importiert", "1", "Hans Muster"};
    const QStringList second{file, "2", "x", "abgelehnt", "", "Eva Muster"};

    report.startRun();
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
}

QTEST_GUILESS_MAIN(tst_MigrationReport)
#include "tst_MigrationReport.moc"
