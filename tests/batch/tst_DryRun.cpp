// morvtoorb-batch --dry-run: the whole conversion with the log, counts, exit status and files
// of a real run over the same files and database, and a database file that is afterwards
// byte for byte what it was.
#include "BatchFixture.h"
#include "EveryOutcome.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTest>

using namespace morv;
using namespace morv::test;

namespace {

const QString trialLine = QStringLiteral("Probelauf: nichts wurde gespeichert");

// What a person sees of a run, without the times and statement counts that differ from one
// run to the next.
struct Seen {
    int status = -1;
    QStringList out;
    QStringList log;
    // LOG.txt of the work folder, which a run of its own process begins anew.
    QStringList workLog;
    QStringList err;
    QByteArray report;
    QByteArray rejects;
    QByteArray deferred;
};

Seen runAndLook(BatchFixture& fx, bool dryRun, bool setAside)
{
    QStringList args{QStringLiteral("--company"),   QStringLiteral("3"),
                     QStringLiteral("--addresses"), fx.addresses,
                     QStringLiteral("--vehicles"),  fx.vehicles,
                     QStringLiteral("--work-dir"),  fx.work};
    if (dryRun)
        args << QStringLiteral("--dry-run");
    if (setAside)
        args << QStringLiteral("--set-aside");
    Seen seen;
    seen.status = fx.run(args);
    seen.out = fx.out->lines();
    // The run's own files, in its folder, which stderr names in place of the folder.
    seen.log = logTexts(fx.runFile("LOG.txt"));
    seen.workLog = logTexts(fx.workFile("LOG.txt"));
    static const QRegularExpression varying(QStringLiteral(R"(; \d+ Anweisungen.*$|\d+,\d+ s$)"));
    const QString folder = QDir::toNativeSeparators(fx.runFolder());
    for (const QString& line : fx.err->lines())
        seen.err << QString(line).remove(varying).replace(folder, QStringLiteral("{run}"));
    seen.report = readFile(fx.runFile("MIGRATION.csv"));
    seen.rejects = readFile(fx.runFile("REJECTS.txt"));
    seen.deferred = readFile(fx.workFile("addrtemp"));
    return seen;
}

} // namespace

class tst_DryRun : public QObject {
    Q_OBJECT

private slots:
    void sameAsARealRunAndNothingStored_data();
    void sameAsARealRunAndNothingStored();
};

void tst_DryRun::sameAsARealRunAndNothingStored_data()
{
    QTest::addColumn<QString>("journal");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("status");
    // Both runs set bad lines aside, as a trial run always does.
    QTest::addColumn<bool>("setAside");
    QTest::newRow("completes") << "wal"
                               << "" << 0 << false;
    QTest::newRow("completes, rollback journal") << "delete"
                                                 << "" << 0 << false;
    QTest::newRow("a bad line in the first address pass, set aside")
        << "wal"
        << "empty address line" << 4 << true;
    QTest::newRow("fails in the middle of a vehicle") << "wal"
                                                      << "odometer refused" << 2 << false;
}

void tst_DryRun::sameAsARealRunAndNothingStored()
{
    QFETCH(QString, journal);
    QFETCH(QString, fault);
    QFETCH(int, status);
    QFETCH(bool, setAside);
    BatchFixture fx;
    writeEveryOutcome(fx);
    if (fault == QLatin1String("empty address line")) {
        // After an imported line and a deferred one: a real run stores the first.
        QByteArray lines = readFile(fx.addresses);
        lines.insert(lines.indexOf("\r\n\"5\"") + 2, "\r\n");
        writeFile(fx.addresses, lines);
    } else if (fault == QLatin1String("odometer refused")) {
        // The first vehicle has its vehicle row and owner link when the run fails.
        fx.db.exec(QStringLiteral("CREATE TRIGGER refuse_reading BEFORE INSERT ON Kilometerstand "
                                  "BEGIN SELECT RAISE(ABORT, 'Kilometerstand abgelehnt'); END"));
    }
    fx.db.exec(QStringLiteral("PRAGMA journal_mode=%1").arg(journal));
    const QByteArray before = databaseChecksum(fx.db);

    const Seen trial = runAndLook(fx, true, setAside);
    QCOMPARE(trial.status, status);
    QVERIFY(fx.runFolder().endsWith(QLatin1String(" Probelauf")));
    QCOMPARE(trial.log, trial.workLog);
    QCOMPARE(databaseChecksum(fx.db), before);
    // The file keeps its journal mode: switching it would change the file.
    QCOMPARE(fx.db.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), journal);

    Seen real = runAndLook(fx, false, setAside);
    QVERIFY(databaseChecksum(fx.db) != before);
    QVERIFY(fx.runFolder().endsWith(QLatin1String(" Konvertierung")));
    QCOMPARE(real.log, real.workLog);
    // The trial says so first in the log and last in the summary; all else is the same.
    real.out.prepend(trialLine);
    real.log.prepend(trialLine);
    real.err.append(QStringLiteral("  ") + trialLine);
    // The first line a person reads of a trial's end says so as well.
    const QString completed = QStringLiteral("Info: Daten erfogreich importiert !");
    if (status != 2) {
        QVERIFY(real.err.first().startsWith(completed));
        const QString rest = real.err.first().mid(completed.size());
        real.err.first() =
            completed + u' ' + trialLine + (rest.isEmpty() ? QString() : u';' + rest);
    }
    QCOMPARE(trial.out, real.out);
    QCOMPARE(trial.log, real.log);
    QCOMPARE(trial.err, real.err);
    QCOMPARE(trial.report, real.report);
    QCOMPARE(trial.rejects, real.rejects);
    QCOMPARE(trial.deferred, real.deferred);
    // Rows besides the header.
    QVERIFY(trial.report.count("\r\n") > 1);
}

QTEST_GUILESS_MAIN(tst_DryRun)
#include "tst_DryRun.moc"
