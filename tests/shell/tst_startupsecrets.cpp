// The window's start-up with a password in the connect string: whether the connection fails
// or the window opens, no message, report, error file or control shows the password, and a
// failing connection names the server and the database.
#include "FrmMainMorv.h"
#include "ShellFixture.h"
#include "TestDatabase.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace morv;
using namespace morv::test;

namespace {
const QString password = QStringLiteral("Sommerwiese");
// This password holds a semicolon, which would otherwise end the entry in a connect string, so it
// is written in braces there. The braces are not part of the password.
const QString braced = QStringLiteral("Sommer;wiese");

// Looks for both passwords whichever one the row uses, so one check serves all rows.
bool showsPassword(const QString& text)
{
    return text.contains(password) || text.contains(braced);
}
} // namespace

class TestStartUpSecrets : public QObject {
    Q_OBJECT

private slots:
    void failedConnection_data();
    void failedConnection();
    void openedWindow_data();
    void openedWindow();

private:
    SettingsSandbox settings_;
};

// The rows vary the spelling of the password entry (PWD, pwd, Password in braces) and the kind of
// connection that fails. Column named is the text by which the report has to name server and
// database.
void TestStartUpSecrets::failedConnection_data()
{
    QTest::addColumn<QString>("connectString");
    QTest::addColumn<QString>("named");

    QTest::newRow("ODBC driver missing, PWD")
        << QStringLiteral("Driver={Kein Treiber};Server=werkstatt01;Database=Betrieb;UID=orb;"
                          "PWD=Sommerwiese;")
        << QStringLiteral("Server \"werkstatt01\", Datenbank \"Betrieb\"");
    QTest::newRow("ODBC driver missing, braced Password")
        << QStringLiteral("Driver={Kein Treiber};Server=werkstatt01;Database=Betrieb;UID=orb;"
                          "Password={Sommer;wiese};")
        << QStringLiteral("Server \"werkstatt01\", Datenbank \"Betrieb\"");
    QTest::newRow("embedded database missing, pwd")
        << QStringLiteral("Provider=SQLite;Server=(local);Database=/nirgends/orb.db;"
                          "pwd=Sommerwiese;")
        << QStringLiteral("Server \"(local)\", Datenbank \"/nirgends/orb.db\"");
}

// main() gives two messages, the report first and a second one after it. Only the report and the
// error file have to name server and database, but title and text of every message are searched
// for the password.
void TestStartUpSecrets::failedConnection()
{
    QFETCH(QString, connectString);
    QFETCH(QString, named);
    settings_.setConnectString(connectString);

    Program program;
    QVERIFY(!program.main());

    QCOMPARE(program.interaction->messages.size(), 2);
    const QString report = program.interaction->messages.first().text;
    QVERIFY2(report.contains(named), qPrintable(report));
    for (const RecordingInteraction::Message& m : std::as_const(program.interaction->messages))
        QVERIFY2(!showsPassword(m.title + m.text), qPrintable(m.text));
    const QString errorFile = QString::fromUtf8(readFile(program.errorFile()));
    QVERIFY(errorFile.contains(named));
    QVERIFY2(!showsPassword(errorFile), qPrintable(errorFile));
}

void TestStartUpSecrets::openedWindow_data()
{
    QTest::addColumn<QString>("entry");
    QTest::newRow("PWD") << QStringLiteral("PWD=Sommerwiese;");
    QTest::newRow("braced Password") << QStringLiteral("Password={Sommer;wiese};");
}

void TestStartUpSecrets::openedWindow()
{
    QFETCH(QString, entry);
    TestDatabase database;
    // The password entry stands between Server and Database, so the path in Label1 comes out right
    // only if reading goes on correctly after it, also after the semicolon inside the braces. The
    // two-argument arg() fills both places in one pass, so nothing in entry is taken for a marker.
    settings_.setConnectString(QStringLiteral("Provider=SQLite;Server=Werkstatt01;%1Database=%2;")
                                   .arg(entry, database.path()));

    Program program;
    QVERIFY(program.main());
    FrmMainMorv* window = program.mainWindow();
    QVERIFY(window);

    QCOMPARE(window->Label1->text(), QStringLiteral("Verbindung zu Server : Werkstatt01 auf "
                                                    "Datenbank : ") +
                                         database.path());
    QStringList shown{window->windowTitle()};
    // findChildren() searches at every depth, so labels nested in other controls are included, and
    // so are the line edits below.
    for (const QLabel* label : window->findChildren<QLabel*>())
        shown.append(label->text());
    for (const QLineEdit* edit : window->findChildren<QLineEdit*>())
        shown.append(edit->text());
    for (const QString& text : std::as_const(shown))
        QVERIFY2(!showsPassword(text), qPrintable(text));
    QVERIFY(program.interaction->messages.isEmpty());
}

QTEST_MAIN(TestStartUpSecrets)
#include "tst_startupsecrets.moc"
