/*
 * Checks that a connection string comes back from RegistryReader just as it was stored, and that
 * hand-written files and missing settings read as expected. Before each data row, init() builds a
 * new TestSettingsRoot, so no row sees what another one stored. One path goes through
 * writeSetting() and back through readSetting(); the other has handWrite() put raw bytes where
 * settingsLocation() points, and reads those. The handWrite() path needs a settings file, so its
 * rows are skipped on Windows.
 */
#include "RegistryReader.h"
#include "TestSettingsRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTest>
#include <memory>

using morv::RegistryReader;
using morv::test::TestSettingsRoot;

namespace {
const QString application = QStringLiteral("Tamsel DBConnect");
const QString section = QStringLiteral("App9000");
const QString key = QStringLiteral("ConnectStringADO");
#ifdef Q_OS_WIN
// Declared under the same condition as its uses, so other platforms get no unused constant.
const char* const windowsHasNoFile = "In the registry there is no settings file to write by hand.";
#endif
} // namespace

class tst_RegistryReader : public QObject {
    Q_OBJECT

private slots:
    void init();

    void readsWhatWasWritten_data();
    void readsWhatWasWritten();
    void handWrittenFile_data();
    void handWrittenFile();
    void absentSettingGivesTheDefault_data();
    void absentSettingGivesTheDefault();

private:
    void handWrite(const QByteArray& content);

    std::unique_ptr<TestSettingsRoot> root_;
};

void tst_RegistryReader::init()
{
    // A fresh settings folder (registry key) for each case, never the user's own.
    root_.reset();
    // The old root is gone before this one is built. With the assignment alone, the new root would
    // be created while the old one still existed.
    root_ = std::make_unique<TestSettingsRoot>();
}

// A failed check in here returns from this helper only, not from the test that called it. Callers
// therefore ask QTest::currentTestFailed() before they go on.
void tst_RegistryReader::handWrite(const QByteArray& content)
{
    const QString path = RegistryReader().settingsLocation(application, section);
    // Stops before a byte is written if the location lies outside the test's root.
    QVERIFY2(path.startsWith(root_->path()), qPrintable(path));
    // QFile::open() creates the file but no missing folders, so the parent path has to exist
    // first.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

void tst_RegistryReader::readsWhatWasWritten_data()
{
    QTest::addColumn<QString>("value");

    QTest::newRow("embedded") << "Provider=SQLite;Server=(local);Database=orb.db;";
    QTest::newRow("ODBC with braces and port")
        << "Driver={ODBC Driver 18 for SQL Server};Server=tcp:srv01,1433;Database=Orb;"
           "UID=sa;PWD={a;b=c};";
    // A raw string: the backslashes and inner quotes are part of the value and must survive the
    // escaping of the settings file.
    QTest::newRow("quotes and backslashes") << R"(Database=C:\Orb\orb.db;App="MorvToOrb";)";
    QTest::newRow("umlauts, blanks at both ends") << " Server=Büro;Database=Größe; ";
}

void tst_RegistryReader::readsWhatWasWritten()
{
    QFETCH(QString, value);
    const RegistryReader reader;

    const QString file = reader.writeSetting(application, section, key, value);

    // The default is a null string and no row's value is empty, so a setting that was not found
    // cannot pass for one that was.
    QCOMPARE(reader.readSetting(application, section, key, QString()), value);
    // Stored below the root and nowhere else.
    const QString location = reader.settingsLocation(application, section);
#ifdef Q_OS_WIN
    QVERIFY2(file.isEmpty(), qPrintable(file));
    QCOMPARE(location, u'\\' + root_->path() + QStringLiteral("\\Tamsel DBConnect\\App9000"));
    // Read a second time without RegistryReader, so an error made alike in its writing and reading
    // would still show.
    QCOMPARE(TestSettingsRoot::open(application, section)->value(key).toString(), value);
#else
    QCOMPARE(file, location);
    // The added slash matters: with a root of /tmp/a, a file in /tmp/ab would pass a plain prefix
    // check.
    QVERIFY2(file.startsWith(root_->path() + u'/'), qPrintable(file));
    QVERIFY2(QFileInfo::exists(file), qPrintable(file));
#endif
}

void tst_RegistryReader::handWrittenFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");

    QTest::newRow("in double quotes")
        << QByteArray("ConnectStringADO=\"Provider=SQLite;Server=(local);Database=orb.db;\"\n")
        << "Provider=SQLite;Server=(local);Database=orb.db;";
    QTest::newRow("in double quotes under [General]")
        << QByteArray("[General]\r\nConnectStringADO=\"Provider=SQLite;Server=(local);"
                      "Database=orb.db;\"\r\n")
        << "Provider=SQLite;Server=(local);Database=orb.db;";
    // Without quotes the first ";" starts a comment: the reason the quotes are needed.
    QTest::newRow("without quotes")
        << QByteArray("ConnectStringADO=Provider=SQLite;Server=(local);Database=orb.db;\n")
        << "Provider=SQLite";
}

void tst_RegistryReader::handWrittenFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
#ifdef Q_OS_WIN
    QSKIP(windowsHasNoFile);
#endif
    handWrite(content);
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(RegistryReader().readSetting(application, section, key, QString()), expected);
}

void tst_RegistryReader::absentSettingGivesTheDefault_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<QString>("defaultValue");

    QTest::newRow("no file") << QByteArray() << "";
    QTest::newRow("no file, a default") << QByteArray() << "Vorgabe";
    QTest::newRow("only another key") << QByteArray("ConnectString=\"x\"\n") << "";
    // The key exists, but under [Alt]; only the part of the file without a section may answer.
    QTest::newRow("key in another section")
        << QByteArray("[Alt]\nConnectStringADO=\"Provider=SQLite;Database=a.db;\"\n") << "";
}

void tst_RegistryReader::absentSettingGivesTheDefault()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, defaultValue);
#ifdef Q_OS_WIN
    if (!content.isEmpty())
        QSKIP(windowsHasNoFile);
#endif
    if (!content.isEmpty())
        handWrite(content);
    if (QTest::currentTestFailed())
        return;

    const QString value = RegistryReader().readSetting(application, section, key, defaultValue);

    QCOMPARE(value, defaultValue);
    QCOMPARE(value.isEmpty(), defaultValue.isEmpty());
}

QTEST_GUILESS_MAIN(tst_RegistryReader)
#include "tst_RegistryReader.moc"
