#include "ConnectDialog.h"
#include "ConnectSettingHints.h"
#include "DbConnection.h"
#include "ErrorReporter.h"
#include "Failure.h"
#include "FrmMainMorv.h"
#include "RegistryReader.h"
#include "ReportError.h"
#include "ShellFixture.h"
#include "TestDatabase.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace morv;
using namespace morv::test;

namespace {
QString settingsFile()
{
    return RegistryReader().settingsLocation(QStringLiteral("Tamsel DBConnect"),
                                             QStringLiteral("App9000"));
}

const QString attention = QStringLiteral("Achtung");
const QString missingSettingText =
    QStringLiteral("Der Connectstring für Orb konnte nicht aus der Registry ausgelesen werden, "
                   "Konvertierung nicht möglich...");
const QString startFailedText =
    QStringLiteral("Fehler beim initialisieren, Konvertierung nicht möglich !");
} // namespace

class TestStartUp : public QObject {
    Q_OBJECT

private slots:
    void missingSetting_data();
    void missingSetting();
    void startFailure_data();
    void startFailure();
    void opensWindow();
    void setsUpTheConnection_data();
    void setsUpTheConnection();
    void reportsFiveItems_data();
    void reportsFiveItems();

private:
    SettingsSandbox settings_;
};

void TestStartUp::missingSetting_data()
{
    QTest::addColumn<bool>("present");
    QTest::newRow("absent") << false;
    QTest::newRow("empty") << true;
}

void TestStartUp::missingSetting()
{
    QFETCH(bool, present);
    if (present)
        settings_.setConnectString(QString());
    else
        settings_.removeConnectString();

    Program program;
    QVERIFY(!program.main());

    QCOMPARE(program.interaction->messages.size(), 1);
    const RecordingInteraction::Message& message = program.interaction->messages.first();
    QCOMPARE(message.title, attention);
    // Where the setting is looked for, as the batch converter says it, and the button beside
    // OK that stores it.
    QCOMPARE(message.text, missingSettingText + QStringLiteral("\n\nGesucht in: ") +
                               settingsPlace() +
                               QStringLiteral("\nSpeichern mit: Schaltfläche "
                                              "\"Verbindung einrichten …\""));
    QCOMPARE(message.buttons,
             (QStringList{QStringLiteral("OK"), QStringLiteral("Verbindung einrichten …")}));
    QCOMPARE(message.icon, MessageIcon::Error);
    QVERIFY(!program.mainWindow());
    QVERIFY(!program.global->errorReporter());
    QVERIFY(!QFile::exists(program.errorFile()));
}

void TestStartUp::startFailure_data()
{
    QTest::addColumn<QString>("connectString");
    QTest::addColumn<bool>("quoted");
    QTest::addColumn<QString>("hints");

    QTest::newRow("database file missing")
        << QStringLiteral("Provider=SQLite;Server=(local);Database=%1;")
               .arg(QDir::temp().filePath(QStringLiteral("fehlt/orb.db")))
        << true << "";
    QTest::newRow("database entry ends without ;")
        << QStringLiteral("Provider=SQLite;Server=(local);Database=@") << true << "";
    QTest::newRow("no server entry") << QStringLiteral("Provider=SQLite;Database=@;") << true << "";
#ifndef Q_OS_WIN
    // Written by hand without the quotes: the settings file reads only "Provider=SQLite".
    QTest::newRow("setting without quotes")
        << QStringLiteral("Provider=SQLite;Server=(local);Database=@;") << false
        << "\n\nIn {file} steht der Connectstring ohne Anführungszeichen: ein \";\" beginnt "
           "dort einen Kommentar, gelesen wird nur \"Provider=SQLite\".\nSo muss die Zeile "
           "lauten: ConnectStringADO=\"Provider=SQLite;Server=(local);Database=@;\"\nOder neu "
           "speichern mit: Schaltfläche \"Verbindung einrichten …\"";
#endif
}

void TestStartUp::startFailure()
{
    QFETCH(QString, connectString);
    QFETCH(bool, quoted);
    QFETCH(QString, hints);
    TestDatabase database;
    connectString.replace(u'@', database.path());
    if (quoted) {
        settings_.setConnectString(connectString);
    } else {
        settings_.setConnectString(QString());
        writeFile(settingsFile(), "[General]\nConnectStringADO=" + connectString.toUtf8() + '\n');
    }

    Program program;
    QVERIFY(!program.main());

    QCOMPARE(program.interaction->messages.size(), 2);
    const QString report = program.interaction->messages.at(0).text;
    QVERIFY2(report.endsWith(QStringLiteral("\nModul: MorvGlobal\nProzedur: Main")),
             qPrintable(report));
    const RecordingInteraction::Message& message = program.interaction->messages.at(1);
    QCOMPARE(message.title, attention);
    QCOMPARE(message.text, startFailedText + QString(hints)
                                                 .replace(QLatin1String("{file}"), settingsFile())
                                                 .replace(u'@', database.path()));
    QCOMPARE(message.icon, MessageIcon::Error);
    QVERIFY(QFile::exists(program.errorFile()));
    QVERIFY(!program.mainWindow());
}

void TestStartUp::opensWindow()
{
    TestDatabase database;
    settings_.setConnectString(
        QStringLiteral("Provider=SQLite;SERVER=Werkstatt01;Database=%1;").arg(database.path()));

    Program program;
    QVERIFY(program.main());

    QVERIFY(program.interaction->messages.isEmpty());
    QCOMPARE(program.global->serverName(), QStringLiteral("Werkstatt01"));
    QCOMPARE(program.global->databaseName(), database.path());
    FrmMainMorv* window = program.mainWindow();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->Label1->text(), QStringLiteral("Verbindung zu Server : Werkstatt01 auf "
                                                    "Datenbank : ") +
                                         database.path());
    QCOMPARE(program.global->errorReporter()->errorFile(), program.errorFile());
}

void TestStartUp::setsUpTheConnection_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("dialogAccepted");
    QTest::addColumn<int>("windowsOpened");
    // A person with only the window: the start-up's button, the connect string typed into the
    // dialog, and the start-up begins again on it.
    QTest::newRow("none stored") << "" << true << 1;
    QTest::newRow("one start-up refuses") << "Provider=SQLite;Server=(local);" << true << 1;
    // Cancelled: the program ends, as after OK.
    QTest::newRow("dialog cancelled") << "" << false << 0;
}

void TestStartUp::setsUpTheConnection()
{
    QFETCH(QString, stored);
    QFETCH(bool, dialogAccepted);
    QFETCH(int, windowsOpened);
    TestDatabase database;
    settings_.setConnectString(stored);
    Program program;
    program.interaction->onChoice = [](const RecordingInteraction::Message& message) {
        return int(message.buttons.indexOf(QStringLiteral("Verbindung einrichten …")));
    };
    QString before;
    inNextDialog<ConnectDialog>([&](ConnectDialog* dialog) {
        before = dialog->connectString->text();
        if (!dialogAccepted) {
            dialog->reject();
            return;
        }
        dialog->connectString->setText(database.connectString());
        dialog->storeButton->click();
    });

    QCOMPARE(program.main(), windowsOpened == 1);

    QCOMPARE(before, stored);
    QCOMPARE(bool(program.mainWindow()), windowsOpened == 1);
    const QList<RecordingInteraction::Message>& messages = program.interaction->messages;
    // After the report, where start-up failed.
    const qsizetype offered = stored.isEmpty() ? 0 : 1;
    QCOMPARE(messages.at(offered).buttons,
             (QStringList{QStringLiteral("OK"), QStringLiteral("Verbindung einrichten …")}));
    if (windowsOpened == 0) {
        QCOMPARE(messages.size(), 1);
        QCOMPARE(storedConnectString(), stored);
        return;
    }
    // Then where it was stored; no word about the next start, which follows at once.
    QCOMPARE(messages.size(), offered + 2);
    QCOMPARE(messages.last().title, QStringLiteral("Info"));
    QCOMPARE(messages.last().text, storedText());
    QCOMPARE(storedConnectString(), database.connectString());
    QCOMPARE(program.global->databaseName(), database.path());
    QVERIFY(program.mainWindow()->isVisible());
}

void TestStartUp::reportsFiveItems_data()
{
    QTest::addColumn<int>("lineNumber");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("reported");

    QTest::newRow("no line number") << 0 << "Kaputt"
                                    << "Kaputt";
    QTest::newRow("line number") << 17 << "Kaputt"
                                 << "Kaputt 17";
    QTest::newRow("password in the text") << 0 << "Anmeldung mit geheim fehlgeschlagen"
                                          << "Anmeldung mit *** fehlgeschlagen";
}

void TestStartUp::reportsFiveItems()
{
    QFETCH(int, lineNumber);
    QFETCH(QString, description);
    QFETCH(QString, reported);
    TestDatabase database;
    settings_.setConnectString(QStringLiteral("Provider=SQLite;Server=(local);Database=%1;"
                                              "PWD=geheim;")
                                   .arg(database.path()));
    Program program;
    QVERIFY(program.main());

    program.global->reportError(Failure(-2147217900, description, lineNumber),
                                QStringLiteral("frmMainMorv"), QStringLiteral("Form_Load"));

    QCOMPARE(versionText(), QStringLiteral("MorvToOrb Verison (1.0.3)"));
    QCOMPARE(program.interaction->messages.size(), 1);
    QCOMPARE(program.interaction->messages.first().text,
             reportText(-2147217900, reported, QStringLiteral("frmMainMorv"),
                        QStringLiteral("Form_Load")));
    const QByteArray file = readFile(program.errorFile());
    QVERIFY(file.contains(reported.toUtf8()));
    QVERIFY(!file.contains("geheim"));
}

QTEST_MAIN(TestStartUp)
#include "tst_startup.moc"
