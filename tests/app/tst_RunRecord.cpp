// The folder a run keeps its record in: named by the clock's start and the run's kind, never
// another run's, with a summary that says whether the run has ended and a log of its own lines.
#include "FixedClock.h"
#include "RunLog.h"
#include "RunRecord.h"
#include "RunRecordFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace morv;
using namespace morv::test;

Q_DECLARE_METATYPE(morv::RunKind)

class tst_RunRecord : public QObject {
    Q_OBJECT

private slots:
    void folderNamedByStartAndKind_data();
    void folderNamedByStartAndKind();
    void runsOfOneSecondGetFoldersOfTheirOwn();
    void summaryBeforeAndAfterTheEnd();
    void runLogBeginsWithTheLinesBeforeTheFolder();
    void runThatDidNotBeginLeavesNothing();
    void folderThatCannotBeMade();
};

void tst_RunRecord::folderNamedByStartAndKind_data()
{
    QTest::addColumn<RunKind>("kind");
    QTest::addColumn<QString>("name");
    QTest::newRow("conversion") << RunKind::Conversion << "2027-01-03 07-15-02 Konvertierung";
    QTest::newRow("trial run") << RunKind::TrialRun << "2027-01-03 07-15-02 Probelauf";
    QTest::newRow("undo") << RunKind::Undo << "2027-01-03 07-15-02 Rücknahme";
    QTest::newRow("undo's trial run")
        << RunKind::UndoTrialRun << "2027-01-03 07-15-02 Rücknahme-Probelauf";
}

void tst_RunRecord::folderNamedByStartAndKind()
{
    QFETCH(RunKind, kind);
    QFETCH(QString, name);
    QTemporaryDir work;
    const FixedClock clock(QDateTime(QDate(2027, 1, 3), QTime(7, 15, 2)));
    RunLog log(work.path(), clock);
    RunRecord record(work.path(), clock, log);
    record.prepare(kind, QStringLiteral("Server (local), Datenbank orb.db"));
    QVERIFY(record.open());
    QCOMPARE(record.folder(), QDir(work.path()).filePath(QStringLiteral("Berichte/") + name));
    QVERIFY(QFileInfo(record.folder()).isDir());
    // Nothing a Windows file name refuses.
    for (const QChar c : QStringLiteral("<>:\"/\\|?*"))
        QVERIFY2(!name.contains(c), qPrintable(name));
    QCOMPARE(record.folderText(),
             QStringLiteral("Berichte: ") + QDir::toNativeSeparators(record.folder()));
}

void tst_RunRecord::runsOfOneSecondGetFoldersOfTheirOwn()
{
    QTemporaryDir work;
    const FixedClock clock(QDateTime(QDate(2027, 1, 3), QTime(7, 15, 2)));
    RunLog log(work.path(), clock);
    QStringList folders;
    for (int run = 0; run < 3; ++run) {
        RunRecord record(work.path(), clock, log);
        record.prepare(RunKind::TrialRun, QString());
        QVERIFY(record.open());
        folders << QFileInfo(record.folder()).fileName();
    }
    QCOMPARE(folders, (QStringList{QStringLiteral("2027-01-03 07-15-02 Probelauf"),
                                   QStringLiteral("2027-01-03 07-15-02 Probelauf (2)"),
                                   QStringLiteral("2027-01-03 07-15-02 Probelauf (3)")}));
}

void tst_RunRecord::summaryBeforeAndAfterTheEnd()
{
    QTemporaryDir work;
    FixedClock clock(QDateTime(QDate(2027, 1, 3), QTime(7, 15, 2), Qt::UTC));
    RunLog log(work.path(), clock);
    RunRecord record(work.path(), clock, log);
    record.prepare(RunKind::Conversion, QStringLiteral("Server (local), Datenbank orb.db"));
    QVERIFY(record.open());
    record.describe(QJsonObject{{QStringLiteral("company"), 3}});
    const QJsonObject running = runSummary(record.folder());
    QCOMPARE(running.value(QStringLiteral("kind")).toString(), QStringLiteral("Konvertierung"));
    QCOMPARE(running.value(QStringLiteral("state")).toString(), QStringLiteral("nicht beendet"));
    QCOMPARE(running.value(QStringLiteral("ended")).toBool(true), false);
    QVERIFY(running.value(QStringLiteral("exitStatus")).isNull());
    QVERIFY(running.value(QStringLiteral("end")).isNull());
    QCOMPARE(running.value(QStringLiteral("start")).toString(),
             QStringLiteral("2027-01-03T07:15:02Z"));
    QCOMPARE(running.value(QStringLiteral("database")).toString(),
             QStringLiteral("Server (local), Datenbank orb.db"));
    QCOMPARE(running.value(QStringLiteral("programVersion")).toString(), QStringLiteral("1.0.3"));
    QCOMPARE(running.value(QStringLiteral("company")).toInt(), 3);

    clock.set(QDateTime(QDate(2027, 1, 3), QTime(7, 16, 40), Qt::UTC));
    record.end(failedExitStatus, QJsonObject{{QStringLiteral("totals"), QJsonObject{}}});
    const QJsonObject ended = runSummary(record.folder());
    QCOMPARE(ended.value(QStringLiteral("state")).toString(), QStringLiteral("beendet"));
    QCOMPARE(ended.value(QStringLiteral("ended")).toBool(), true);
    QCOMPARE(ended.value(QStringLiteral("exitStatus")).toInt(-1), 2);
    QCOMPARE(ended.value(QStringLiteral("end")).toString(), QStringLiteral("2027-01-03T07:16:40Z"));
    QCOMPARE(ended.value(QStringLiteral("company")).toInt(), 3);
    QVERIFY(ended.contains(QStringLiteral("totals")));
}

// A run's log begins with what it logged before it had a folder (a trial run's first line, the
// wait for another run), then holds its lines as LOG.txt has them, and none after it ended.
void tst_RunRecord::runLogBeginsWithTheLinesBeforeTheFolder()
{
    QTemporaryDir work;
    const FixedClock clock;
    RunLog log(work.path(), clock);
    log.write(QStringLiteral("vorher"));
    RunRecord record(work.path(), clock, log);
    record.prepare(RunKind::TrialRun, QString());
    log.write(QStringLiteral("Probelauf: nichts wurde gespeichert"));
    QVERIFY(record.open());
    log.write(QStringLiteral("*** Adressen werden konvertiert ***"));
    record.end(completedExitStatus, QJsonObject());
    log.write(QStringLiteral("danach"));
    log.close();
    QCOMPARE(logTexts(QDir(record.folder()).filePath(QStringLiteral("LOG.txt"))),
             (QStringList{QStringLiteral("Probelauf: nichts wurde gespeichert"),
                          QStringLiteral("*** Adressen werden konvertiert ***")}));
    QCOMPARE(logTexts(QDir(work.path()).filePath(QStringLiteral("LOG.txt"))),
             (QStringList{
                 QStringLiteral("vorher"), QStringLiteral("Probelauf: nichts wurde gespeichert"),
                 QStringLiteral("*** Adressen werden konvertiert ***"), QStringLiteral("danach")}));
}

// Refused before it began (the input check, no staff member), or ended by a failure before it
// began: no folder, nothing said of one, and its lines stay in LOG.txt alone, out of the next
// run's log.
void tst_RunRecord::runThatDidNotBeginLeavesNothing()
{
    QTemporaryDir work;
    const FixedClock clock;
    RunLog log(work.path(), clock);
    RunRecord record(work.path(), clock, log);
    record.prepare(RunKind::Conversion, QString());
    log.write(QStringLiteral("Es konnte kein Default Mitarbeiter ermittelt werden"));
    record.release();
    record.prepare(RunKind::Conversion, QString());
    log.write(QStringLiteral("Eine andere Konvertierung läuft auf dieser Datenbank, warte …"));
    record.end(failedExitStatus, QJsonObject());
    QVERIFY(!QFileInfo::exists(QDir(work.path()).filePath(QStringLiteral("Berichte"))));
    QVERIFY(!record.hasBegun());
    QVERIFY(record.folder().isEmpty());
    QCOMPARE(record.folderText(), QString());
    record.prepare(RunKind::Conversion, QString());
    QVERIFY(record.open());
    log.write(QStringLiteral("*** Adressen werden konvertiert ***"));
    log.close();
    QCOMPARE(logTexts(QDir(record.folder()).filePath(QStringLiteral("LOG.txt"))),
             QStringList{QStringLiteral("*** Adressen werden konvertiert ***")});
}

// Berichte taken by a file: the run goes on without a folder, says so, and its copies in the
// work folder say whose they are.
void tst_RunRecord::folderThatCannotBeMade()
{
    QTemporaryDir work;
    writeFile(QDir(work.path()).filePath(QStringLiteral("Berichte")), "keine Ordner");
    const FixedClock clock(QDateTime(QDate(2027, 1, 3), QTime(7, 15, 2)));
    RunLog log(work.path(), clock);
    RunRecord record(work.path(), clock, log);
    record.prepare(RunKind::Conversion, QString());
    QVERIFY(!record.open());
    record.describe(QJsonObject());
    record.end(completedExitStatus, QJsonObject());
    QVERIFY(record.folder().isEmpty());
    QCOMPARE(record.filePath(RunRecord::summaryFileName), QString());
    QCOMPARE(
        record.folderText(),
        QStringLiteral("Berichte: in %1 konnte kein Ordner für diesen Lauf angelegt werden")
            .arg(QDir::toNativeSeparators(QDir(work.path()).filePath(QStringLiteral("Berichte")))));
    QCOMPARE(record.copyNote(),
             QStringLiteral("Bericht des letzten Laufs (Konvertierung vom 03.01.2027 07:15:02), "
                            "sein Ordner in Berichte konnte nicht angelegt werden. Der nächste "
                            "Lauf ersetzt diese Datei."));
}

QTEST_GUILESS_MAIN(tst_RunRecord)
#include "tst_RunRecord.moc"
