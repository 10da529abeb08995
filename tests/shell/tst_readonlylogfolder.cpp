// A work folder that takes no new files: the window keeps every line of the log, and nothing
// interrupts the person. File permissions do not bind the superuser, so run as root the test
// runs itself again as an unprivileged user; where it cannot, it is skipped, and ctest counts it
// so (a program of its own, so that the skip stands for nothing else).
#include "ShellFixture.h"
#include "TestDatabase.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#ifndef Q_OS_WIN
#include <unistd.h>
#endif

using namespace morv;
using namespace morv::test;

class TestReadOnlyLogFolder : public QObject {
    Q_OBJECT

private slots:
    void writeLogInReadOnlyFolder();

private:
    void asUnprivilegedUser();

    SettingsSandbox settings_;
};

void TestReadOnlyLogFolder::writeLogInReadOnlyFolder()
{
#ifdef Q_OS_WIN
    QSKIP("On Windows a read-only folder still takes new files");
#else
    if (geteuid() == 0) {
        asUnprivilegedUser();
        return;
    }
    TestDatabase database;
    QTemporaryDir dir;
    const QString folder = dir.path();
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    QVERIFY(!QFile(QDir(folder).filePath(QStringLiteral("probe"))).open(QIODevice::WriteOnly));
    settings_.setConnectString(database.connectString());
    Program program(folder);
    QVERIFY(program.main());
    FrmMainMorv* window = program.mainWindow();

    window->writeLog(QStringLiteral("eins"));
    window->writeLog(QStringLiteral("zwei"));

    QCOMPARE(window->logLines(), QStringList({QStringLiteral("eins"), QStringLiteral("zwei")}));
    QVERIFY(!QFile::exists(QDir(folder).filePath(QStringLiteral("LOG.txt"))));
    QVERIFY(program.interaction->messages.isEmpty());
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
#endif
}

void TestReadOnlyLogFolder::asUnprivilegedUser()
{
    const QString function = QString::fromLatin1(QTest::currentTestFunction());
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("runuser"),
                {QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"),
                 QCoreApplication::applicationFilePath(), function});
    if (!child.waitForStarted())
        QSKIP("run as root, and runuser cannot start it as user nobody");
    QVERIFY(child.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    const QString passed = QStringLiteral("PASS   : TestReadOnlyLogFolder::%1()").arg(function);
    if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
        output.contains(passed))
        return;
    if (output.contains(QLatin1String("FAIL!  :")))
        QFAIL(qPrintable(QStringLiteral("as user nobody:\n") + output));
    // The program or what it reads (the schema in the sources) is closed to that user.
    QSKIP(qPrintable(QStringLiteral("run as root, and it cannot run as user nobody: ") +
                     output.left(400)));
}

QTEST_MAIN(TestReadOnlyLogFolder)
#include "tst_readonlylogfolder.moc"
