// The stops at chosen statements that the whole-program tests set through the environment: a
// hold makes its file anew and waits until it is gone; a hold file that is there already,
// someone's own, is refused and never emptied; stops that are set are said at once, so that
// one left over never stops or ends a run unsaid; programs built without stops never read them.
#include "Failure.h"
#include "StatementStops.h"
#include "TestDatabase.h"

#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <thread>

using namespace morv;
using namespace morv::test;

namespace {

const QByteArray ownText = "eigene Notizen\n";

void writeOwnFile(const QString& path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(ownText);
}

} // namespace

class tst_StatementStops : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void holdWaitsForItsFileToGo();
    void holdRefusesAFileThatIsThere();
    void environmentWithAHoldFileThatIsThereIsRefused();
    void stopsAreSaidAtOnce();

private:
    QTemporaryDir folder_;
    QString holdFile_;
};

void tst_StatementStops::init()
{
    QVERIFY(folder_.isValid());
    holdFile_ = folder_.filePath(QStringLiteral("held"));
    QFile::remove(holdFile_);
}

void tst_StatementStops::cleanup()
{
    for (const char* variable : {"MORV_HOLD_AT", "MORV_HOLD_FILE", "MORV_KILL_AT"})
        qunsetenv(variable);
}

void tst_StatementStops::holdWaitsForItsFileToGo()
{
    const QString insert = QStringLiteral("INSERT INTO [Adress] ([AdreAddrId]) VALUES (?)");
    StatementStops stops(
        StatementStops::parse(QStringLiteral("2:INTO Adress ("), StatementStops::Action::Hold),
        holdFile_);
    stops.beforeStatement(insert);
    QVERIFY(!QFile::exists(holdFile_));
    std::atomic<bool> released = false;
    std::thread run([&] {
        stops.beforeStatement(insert);
        released = true;
    });
    // Let go whatever the checks find.
    const auto letGo = qScopeGuard([&] {
        QFile::remove(holdFile_);
        run.join();
    });
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(holdFile_), 30000);
    QCOMPARE(readFile(holdFile_), QByteArray());
    QVERIFY(!released);
    QVERIFY(QFile::remove(holdFile_));
    QTRY_VERIFY_WITH_TIMEOUT(released, 30000);
}

void tst_StatementStops::holdRefusesAFileThatIsThere()
{
    StatementStops stops(StatementStops::parse(QStringLiteral("1"), StatementStops::Action::Hold),
                         holdFile_);
    writeOwnFile(holdFile_);
    std::atomic<bool> done = false;
    QString refusal;
    std::thread run([&] {
        try {
            stops.beforeStatement(QStringLiteral("SELECT 1"));
        } catch (const Failure& failure) {
            refusal = failure.description();
        }
        done = true;
    });
    // A hold that waits on the file is let go, once the checks have failed.
    const auto letGo = qScopeGuard([&] {
        if (!done)
            QFile::remove(holdFile_);
        run.join();
    });
    QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
    QVERIFY2(refusal.contains(holdFile_), qPrintable(refusal));
    QCOMPARE(readFile(holdFile_), ownText);
}

void tst_StatementStops::environmentWithAHoldFileThatIsThereIsRefused()
{
    writeOwnFile(holdFile_);
    qputenv("MORV_HOLD_AT", "1");
    qputenv("MORV_HOLD_FILE", QFile::encodeName(holdFile_));
#if MORV_STATEMENT_STOPS
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("MORV_HOLD_AT=1")));
    try {
        StatementStops::fromEnvironment();
        QFAIL("a hold file that was there taken");
    } catch (const Failure& failure) {
        QVERIFY2(failure.description().contains(holdFile_), qPrintable(failure.description()));
    }
#else
    QVERIFY(!StatementStops::fromEnvironment());
#endif
    QCOMPARE(readFile(holdFile_), ownText);
}

void tst_StatementStops::stopsAreSaidAtOnce()
{
    qputenv("MORV_KILL_AT", "5:COMMIT");
#if MORV_STATEMENT_STOPS
    QTest::ignoreMessage(
        QtWarningMsg,
        QStringLiteral("Haltepunkte aus der Umgebung: MORV_KILL_AT=5:COMMIT").toUtf8().constData());
    QVERIFY(StatementStops::fromEnvironment());
#else
    // A program given away never reads them.
    QVERIFY(!StatementStops::fromEnvironment());
#endif
}

QTEST_GUILESS_MAIN(tst_StatementStops)
#include "tst_StatementStops.moc"
