// The window's menu entries, driven as a person drives them: the trial run and the undo run on
// the database thread as the conversion does, and say what they did in the log list, the
// counters and their final box; the reports' folder, the guide, the connection's setting.
#include "Banner.h"
#include "ConnectDialog.h"
#include "ConnectSettingHints.h"
#include "DbConnection.h"
#include "ExportFixture.h"
#include "FrmMainMorv.h"
#include "MandantComboBox.h"
#include "Manual.h"
#include "ReportError.h"
#include "RunRecordFiles.h"
#include "ShellFixture.h"
#include "TestDatabase.h"
#include "WindowMenus.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

using namespace morv;
using namespace morv::test;

namespace {

const QString trialLine = QStringLiteral("Probelauf: nichts wurde gespeichert");

// What the window shows while a run's final box stands.
struct AtFinalBox {
    QString caption;
    QString notice;
    bool runsOffered = true;
};

} // namespace

class TestWindowMenus : public QObject, protected WindowRunFixture {
    Q_OBJECT

private slots:
    void trialRunChangesNothing();
    void trialRunCountsBadLines();
    void setAsideRunConvertsTheRest();
    void undoAsksThenTakesBack();
    void undoNotConfirmedDoesNothing();
    void undoTrialRunChangesNothing();
    void undoWithoutCompany();
    void reportsFolder_data();
    void reportsFolder();
    void manualFound_data();
    void manualFound();
    void manualOpened();
    void about();
    void connectionStored_data();
    void connectionStored();
    void connectionRefusedStaysInDialog();
    void checkOfTheStoredConnection();
    void checkOfTheTypedConnection();
    void checkThatCannotStartSaysSo();

private:
    // Customers 4711 and 4712 with a vehicle each, converted; a person has since changed the
    // odometer reading of the first.
    void prepareImported()
    {
        prepare({AddressFields{QStringLiteral("4711")}.line(),
                 AddressFields{QStringLiteral("4712")}.line()},
                {VehicleFields{QStringLiteral("4711"), QStringLiteral("HH-A 1")}.line(),
                 VehicleFields{QStringLiteral("4712"), QStringLiteral("HH-B 1")}.line()});
        const auto program = open();
        QVERIFY(startAndWait(program->mainWindow()));
        QCOMPARE(database_->count(QStringLiteral("Fahrzeuge")), 2);
        database_->exec(QStringLiteral(
            "UPDATE Kilometerstand SET KmstStand=12000, ChangeBy='meier' WHERE KmstFahrzeugID IN "
            "(SELECT FaPeFahrzeugID FROM Fahrzeuge_und_Personen WHERE FAPEADDRID=4711)"));
    }
    // Keeps what the window shows when the final box of its run comes up.
    static void watchFinalBox(Program& program, AtFinalBox& seen)
    {
        FrmMainMorv* window = program.mainWindow();
        program.interaction->onMessage = [window, &seen](const RecordingInteraction::Message& m) {
            if (m.buttons.contains(QStringLiteral("Berichtsordner öffnen")))
                seen = {window->windowTitle(), window->banner()->notice(),
                        window->cmdConvert->isEnabled() ||
                            window->menus().mnuProbelauf->isEnabled() ||
                            window->menus().mnuRuecknahme->isEnabled()};
        };
    }
};

// The whole conversion with its log, counters, box and reports, and the database file byte for
// byte what it was; a real run after it imports the same.
void TestWindowMenus::trialRunChangesNothing()
{
    prepare({AddressFields{QStringLiteral("1")}.line(), AddressFields{QStringLiteral("2")}.line()},
            {VehicleFields{QStringLiteral("1")}.line(), VehicleFields{QStringLiteral("9")}.line()});
    const auto program = open();
    FrmMainMorv* window = program->mainWindow();
    AtFinalBox seen;
    watchFinalBox(*program, seen);
    const QByteArray before = databaseChecksum(*database_);

    QVERIFY(triggerAndWait(window, window->menus().mnuProbelauf));

    QCOMPARE(databaseChecksum(*database_), before);
    const Counted counted{.addresses = 2, .vehicles = 1, .withoutOwner = 1};
    QCOMPARE(texts(program->interaction->messages),
             QStringList{completedMessage(
                 window, counted, QStringLiteral("Daten erfogreich importiert ! ") + trialLine)});
    // The caption and the banner say it while the run goes on, and the runs wait for it.
    QCOMPARE(seen.caption, QStringLiteral("Morvelan 2 Orb – Probelauf – nichts wird gespeichert"));
    QCOMPARE(seen.notice, QStringLiteral("Probelauf – nichts wird gespeichert"));
    QVERIFY(!seen.runsOffered);
    QCOMPARE(window->windowTitle(), QStringLiteral("Morvelan 2 Orb"));
    QCOMPARE(window->banner()->notice(), QString());
    QVERIFY(window->menus().mnuProbelauf->isEnabled());
    QVERIFY(window->cmdConvert->isEnabled());
    QCOMPARE(window->logLines().first(), trialLine);
    QCOMPARE(window->CountA->text(), QStringLiteral("2"));
    QVERIFY(window->lastRunFolder().endsWith(QStringLiteral(" Probelauf")));
    const QStringList trialLog = window->logLines();

    program->interaction->clear();
    QVERIFY(startAndWait(window));
    QCOMPARE(texts(program->interaction->messages), QStringList{completedMessage(window, counted)});
    QCOMPARE(database_->count(QStringLiteral("Adress")), 2);
    QCOMPARE(QStringList{trialLine} + window->logLines(), trialLog);
}

// A street too long for its column: the trial run goes on past it, and its final box counts it
// and names the file that holds it.
void TestWindowMenus::trialRunCountsBadLines()
{
    const AddressFields tooLong{.key = QStringLiteral("2"), .street = QString(90, u'S')};
    prepare({AddressFields{QStringLiteral("1")}.line(), tooLong.line()},
            {VehicleFields{QStringLiteral("1")}.line(), VehicleFields{QStringLiteral("2")}.line()});
    const auto program = open();
    FrmMainMorv* window = program->mainWindow();

    QVERIFY(triggerAndWait(window, window->menus().mnuProbelauf));

    const Counted counted{.addresses = 1, .vehicles = 1, .withoutOwner = 1, .setAside = 1};
    QCOMPARE(
        texts(program->interaction->messages),
        QStringList{completedMessage(window, counted,
                                     QStringLiteral("Daten erfogreich importiert ! ") + trialLine +
                                         QStringLiteral("; 1 Zeile ausgelassen (fehlerhaft)"))});
    QCOMPARE(database_->count(QStringLiteral("Adress")), 0);
}

// The same street from the entry that leaves bad lines out: the other lines are stored, the
// bad one is counted in the box and stands in REJECTS.txt with its reason.
void TestWindowMenus::setAsideRunConvertsTheRest()
{
    const AddressFields tooLong{.key = QStringLiteral("2"), .street = QString(90, u'S')};
    prepare({AddressFields{QStringLiteral("1")}.line(), tooLong.line()},
            {VehicleFields{QStringLiteral("1")}.line(), VehicleFields{QStringLiteral("2")}.line()});
    const auto program = open();
    FrmMainMorv* window = program->mainWindow();
    AtFinalBox seen;
    watchFinalBox(*program, seen);

    QVERIFY(triggerAndWait(window, window->menus().mnuAuslassen));

    const Counted counted{.addresses = 1, .vehicles = 1, .withoutOwner = 1, .setAside = 1};
    QCOMPARE(
        texts(program->interaction->messages),
        QStringList{completedMessage(
            window, counted,
            QStringLiteral("Daten erfogreich importiert ! 1 Zeile ausgelassen (fehlerhaft)"))});
    QCOMPARE(seen.notice, QStringLiteral("Fehlerhafte Zeilen werden ausgelassen"));
    QVERIFY(!seen.runsOffered);
    QCOMPARE(database_->count(QStringLiteral("Adress")), 1);
    const QString rejects = QString::fromLatin1(
        readFile(QDir(window->lastRunFolder()).filePath(QStringLiteral("REJECTS.txt"))));
    QVERIFY2(rejects.contains(QStringLiteral("passt nicht in Adress.AdreStrasse (60 Zeichen)")),
             qPrintable(rejects));
}

void TestWindowMenus::undoAsksThenTakesBack()
{
    prepareImported();
    const auto program = open();
    FrmMainMorv* window = program->mainWindow();
    AtFinalBox seen;
    watchFinalBox(*program, seen);
    program->interaction->onChoice = [](const RecordingInteraction::Message& message) {
        return int(message.buttons.indexOf(QStringLiteral("Zurücknehmen")));
    };

    QVERIFY(triggerAndWait(window, window->menus().mnuRuecknahme));

    const QList<RecordingInteraction::Message>& messages = program->interaction->messages;
    QCOMPARE(messages.size(), 2);
    // It names the company, number and name, and the rule of what stays.
    QCOMPARE(messages.first().title, QStringLiteral("Achtung"));
    QCOMPARE(messages.first().icon, MessageIcon::Question);
    QCOMPARE(messages.first().buttons,
             (QStringList{QStringLiteral("Zurücknehmen"), QStringLiteral("Abbrechen")}));
    QCOMPARE(messages.first().text,
             QStringLiteral(
                 "Was MorvToOrb für Mandant 3 – Werkstatt Nord importiert hat, zurücknehmen?\n\n"
                 "Entfernt wird davon, was seit dem Import niemand geändert hat und worauf "
                 "nichts anderes verweist; alles andere bleibt, wie es ist. Was bleibt und "
                 "warum, steht danach in UNDO.csv.\n\n"
                 "Der Probelauf der Rücknahme zeigt vorher, was entfernt würde, ohne etwas zu "
                 "ändern."));
    const QString folder = window->lastRunFolder();
    QVERIFY2(folder.endsWith(QStringLiteral(" Rücknahme")), qPrintable(folder));
    QCOMPARE(messages.last().text,
             QStringLiteral("Import zurückgenommen: 1 Adressen und 1 Fahrzeuge entfernt, "
                            "1 Adressen und 1 Fahrzeuge behalten.\n\n"
                            "Entfernte Adressen: 1\nEntfernte Fahrzeuge: 1\n"
                            "Behaltene Adressen: 1\nBehaltene Fahrzeuge: 1\n\n"
                            "Jede Adresse und jedes Fahrzeug mit Ergebnis und Grund: UNDO.csv\n"
                            "Berichte: ") +
                 QDir::toNativeSeparators(folder));
    QCOMPARE(messages.last().buttons,
             (QStringList{QStringLiteral("OK"), QStringLiteral("Berichtsordner öffnen")}));
    QCOMPARE(seen.caption, QStringLiteral("Morvelan 2 Orb – Rücknahme des Imports"));
    QVERIFY(!seen.runsOffered);
    // The counters count what was removed, the log list shows the undo's lines.
    QCOMPARE(window->CountA->text(), QStringLiteral("1"));
    QCOMPARE(window->CountF->text(), QStringLiteral("1"));
    QCOMPARE(window->logLines().first(),
             QStringLiteral("*** Import für Mandant 3 wird zurückgenommen ***"));
    QVERIFY(window->logLines().contains(QStringLiteral("Adresse 4712 entfernt")));
    QCOMPARE(logTexts(QDir(folder).filePath(QStringLiteral("LOG.txt"))), window->logLines());
    QVERIFY(QFile::exists(QDir(folder).filePath(QStringLiteral("UNDO.csv"))));
    QCOMPARE(database_->count(QStringLiteral("Adress")), 1);
    QCOMPARE(database_->count(QStringLiteral("Fahrzeuge")), 1);
    QVERIFY(!window->isConversionRunning());
    QCOMPARE(program->interaction->cursorStates, QList<bool>({true, false}));
}

void TestWindowMenus::undoNotConfirmedDoesNothing()
{
    prepareImported();
    const QByteArray before = databaseChecksum(*database_);
    const auto program = open();
    FrmMainMorv* window = program->mainWindow();
    window->writeLog(QStringLiteral("vom letzten Lauf"));

    // Enter takes the safe answer.
    QVERIFY(triggerAndWait(window, window->menus().mnuRuecknahme));

    QCOMPARE(program->interaction->messages.size(), 1);
    QCOMPARE(program->interaction->messages.first().icon, MessageIcon::Question);
    QCOMPARE(databaseChecksum(*database_), before);
    QCOMPARE(window->logLines(), QStringList{QStringLiteral("vom letzten Lauf")});
    QVERIFY(window->lastRunFolder().isEmpty());
    QCOMPARE(window->windowTitle(), QStringLiteral("Morvelan 2 Orb"));
}

void TestWindowMenus::undoTrialRunChangesNothing()
{
    prepareImported();
    const auto program = open();
    FrmMainMorv* window = program->mainWindow();
    AtFinalBox seen;
    watchFinalBox(*program, seen);
    const QByteArray before = databaseChecksum(*database_);

    QVERIFY(triggerAndWait(window, window->menus().mnuRuecknahmeProbelauf));

    QCOMPARE(databaseChecksum(*database_), before);
    // No question: it changes nothing.
    const QStringList shown = texts(program->interaction->messages);
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().startsWith(
                 QStringLiteral("Import zurückgenommen: 1 Adressen und 1 Fahrzeuge entfernt, 1 "
                                "Adressen und 1 Fahrzeuge behalten. ") +
                 trialLine + QStringLiteral("\n\nEntfernte Adressen: 1\n")),
             qPrintable(shown.first()));
    QCOMPARE(seen.caption,
             QStringLiteral("Morvelan 2 Orb – Probelauf der Rücknahme – nichts wird gespeichert"));
    QCOMPARE(window->logLines().first(), trialLine);
    QCOMPARE(window->CountA->text(), QStringLiteral("1"));
    QVERIFY(window->lastRunFolder().endsWith(QStringLiteral(" Rücknahme-Probelauf")));
    QCOMPARE(database_->count(QStringLiteral("Adress")), 2);
}

void TestWindowMenus::undoWithoutCompany()
{
    // No company to choose: nothing to take back, and no question.
    database_ = std::make_unique<TestDatabase>();
    settings_.setConnectString(database_->connectString());
    const auto program = open();
    FrmMainMorv* window = program->mainWindow();

    QVERIFY(triggerAndWait(window, window->menus().mnuRuecknahme));

    QCOMPARE(texts(program->interaction->messages),
             QStringList{QStringLiteral("Bitte zuerst den Mandanten wählen, dessen Import "
                                        "zurückgenommen werden soll.")});
    QCOMPARE(program->interaction->messages.first().title, QStringLiteral("Nicht möglich"));
    QVERIFY(window->lastRunFolder().isEmpty());
}

void TestWindowMenus::reportsFolder_data()
{
    QTest::addColumn<bool>("ranBefore");
    QTest::addColumn<bool>("opens");
    QTest::newRow("the last run's folder") << true << true;
    // Before the first run there is no folder of reports yet: the work folder, with LOG.txt.
    QTest::newRow("before the first run") << false << true;
    QTest::newRow("nothing opens it") << true << false;
}

void TestWindowMenus::reportsFolder()
{
    QFETCH(bool, ranBefore);
    QFETCH(bool, opens);
    prepare({AddressFields{QStringLiteral("1")}.line()}, {});
    const auto program = open();
    FrmMainMorv* window = program->mainWindow();
    RecordingDesktop& opened = recordDesktop(window);
    opened.opens = opens;
    if (ranBefore)
        QVERIFY(startAndWait(window));
    program->interaction->clear();

    window->menus().mnuBerichtsordner->trigger();

    const QString folder = ranBefore ? window->lastRunFolder() : program->workFolder;
    QCOMPARE(opened.opened, QStringList{folder});
    QCOMPARE(texts(program->interaction->messages),
             opens ? QStringList()
                   : QStringList{QDir::toNativeSeparators(folder) +
                                 QStringLiteral(" konnte nicht geöffnet werden.")});
}

void TestWindowMenus::manualFound_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("found");
    QTest::newRow("beside the program, as the Windows package has it")
        << QStringList{"MorvToOrb/HANDBUCH.md", "docs/HANDBUCH.md"} << "MorvToOrb"
        << "MorvToOrb/HANDBUCH.md";
    QTest::newRow("a build in the source tree")
        << QStringList{"docs/HANDBUCH.md"} << "build/src/shell"
        << "docs/HANDBUCH.md";
    QTest::newRow("installed with the guide")
        << QStringList{"usr/share/doc/morvtoorb/HANDBUCH.md"} << "usr/bin"
        << "usr/share/doc/morvtoorb/HANDBUCH.md";
    QTest::newRow("none") << QStringList{"docs/LIESMICH.md"} << "build/src/shell"
                          << "";
}

void TestWindowMenus::manualFound()
{
    QFETCH(QStringList, files);
    QFETCH(QString, program);
    QFETCH(QString, found);
    QTemporaryDir dir;
    const QDir root(dir.path());
    root.mkpath(program);
    for (const QString& file : std::as_const(files)) {
        root.mkpath(QFileInfo(file).path());
        writeFile(root.filePath(file), "# Handbuch\n");
    }
    QCOMPARE(manualPath(root.filePath(program)),
             found.isEmpty() ? QString() : root.filePath(found));
}

void TestWindowMenus::manualOpened()
{
    prepare({}, {});
    const auto program = open();
    FrmMainMorv* window = program->mainWindow();
    const RecordingDesktop& opened = recordDesktop(window);
    QTemporaryDir dir;
    writeFile(QDir(dir.path()).filePath(QStringLiteral("HANDBUCH.md")), "# Handbuch\n");
    window->setProgramFolder(dir.path());

    window->menus().mnuHandbuch->trigger();
    QCOMPARE(opened.opened, QStringList{QDir(dir.path()).filePath(QStringLiteral("HANDBUCH.md"))});

    // A program folder without the guide says where it belongs.
    const QString empty = QDir(dir.path()).filePath(QStringLiteral("leer"));
    QDir().mkpath(empty);
    window->setProgramFolder(empty);
    window->menus().mnuHandbuch->trigger();
    QCOMPARE(opened.opened.size(), 1);
    QCOMPARE(texts(program->interaction->messages),
             QStringList{QStringLiteral("Das Handbuch HANDBUCH.md steht nicht im Programmordner ") +
                         QDir::toNativeSeparators(empty) + u'.'});
}

void TestWindowMenus::about()
{
    prepare({}, {});
    const auto program = open();
    FrmMainMorv* window = program->mainWindow();

    window->menus().mnuUeber->trigger();

    QCOMPARE(program->interaction->messages.size(), 1);
    QCOMPARE(program->interaction->messages.first().title, QStringLiteral("Info"));
    QCOMPARE(program->interaction->messages.first().text,
             QStringLiteral("MorvToOrb, Version %1\n"
                            "Kunden und Fahrzeuge aus DebiAddr und DebiFzg nach Orb\n\n"
                            "Datenbank: %2\n"
                            "Connectstring: %3\n"
                            "Arbeitsordner: %4 (LOG.txt, Berichte)")
                 .arg(programVersion(), program->global->connection().target(), settingsPlace(),
                      QDir::toNativeSeparators(program->workFolder)));
}

void TestWindowMenus::connectionStored_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("said");
    // @: the folder of the test's database, and a separator.
    QTest::newRow("as typed") << "Provider=SQLOLEDB;Server=WS1;Database=Orb;UID=sa;PWD=geheim;"
                              << "Provider=SQLOLEDB;Server=WS1;Database=Orb;UID=sa;PWD=geheim;"
                              << "";
    QTest::newRow("embedded database made absolute")
        << "Provider=SQLite;Server=(local);Database=orb.db;"
        << "Provider=SQLite;Server=(local);Database=@orb.db;"
        << "Datenbank orb.db wird als @orb.db gespeichert, damit beide Programme sie aus "
           "jedem Ordner finden.\n";
}

// The dialog stores what the person typed as morvtoorb-batch --store-connect-string does, and
// shows it only when asked.
void TestWindowMenus::connectionStored()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QString, said);
    prepare({}, {});
    const auto program = open();
    FrmMainMorv* window = program->mainWindow();
    // The database's folder, as the program names a path.
    const QString folder = QDir::toNativeSeparators(database_->folder() + u'/');
    const QString current = QDir::currentPath();
    QDir::setCurrent(database_->folder());
    const auto back = qScopeGuard([&] { QDir::setCurrent(current); });
    writeFile(QDir(database_->folder()).filePath(QStringLiteral("orb.db")), {});
    QLineEdit::EchoMode hidden = QLineEdit::Normal;
    QLineEdit::EchoMode shown = QLineEdit::Password;
    QString before;
    inNextDialog<ConnectDialog>([&](ConnectDialog* dialog) {
        before = dialog->connectString->text();
        dialog->connectString->setText(typed);
        hidden = dialog->connectString->echoMode();
        dialog->showText->setChecked(true);
        shown = dialog->connectString->echoMode();
        dialog->storeButton->click();
    });

    window->menus().mnuVerbindung->trigger();

    // It begins with what is stored, and hides what is typed until the person asks.
    QCOMPARE(before, database_->connectString());
    QCOMPARE(hidden, QLineEdit::Password);
    QCOMPARE(shown, QLineEdit::Normal);
    QCOMPARE(storedConnectString(), QString(stored).replace(u'@', folder));
    QCOMPARE(texts(program->interaction->messages),
             QStringList{QString(said).replace(u'@', folder) + storedText() +
                         QStringLiteral("\n\nDie Verbindung gilt ab dem nächsten Start von "
                                        "MorvToOrb; bis dahin arbeitet dieses Fenster mit der "
                                        "Datenbank, mit der es verbunden ist.")});
}

void TestWindowMenus::connectionRefusedStaysInDialog()
{
    prepare({}, {});
    const auto program = open();
    FrmMainMorv* window = program->mainWindow();
    bool stillOpen = false;
    inNextDialog<ConnectDialog>([&](ConnectDialog* dialog) {
        dialog->connectString->setText(QStringLiteral("Provider=SQLite;Server=(local);"));
        dialog->storeButton->click();
        stillOpen = dialog->isVisible();
        dialog->reject();
    });

    window->menus().mnuVerbindung->trigger();

    QVERIFY(stillOpen);
    QCOMPARE(storedConnectString(), database_->connectString());
    QCOMPARE(program->interaction->messages.size(), 1);
    QCOMPARE(program->interaction->messages.first().title, QStringLiteral("Nicht möglich"));
    QVERIFY2(program->interaction->messages.first().text.startsWith(
                 QStringLiteral("Connectstring nicht gespeichert: ")),
             qPrintable(program->interaction->messages.first().text));
}

// Einstellungen > Verbindung prüfen: the check of the database the window works with, its
// findings in the log list, its summary in a box, the database as it was.
void TestWindowMenus::checkOfTheStoredConnection()
{
    prepare({}, {});
    const auto program = open();
    FrmMainMorv* window = program->mainWindow();
    const QByteArray before = databaseChecksum(*database_);

    QVERIFY(triggerAndWait(window, window->menus().mnuVerbindungPruefen));

    QCOMPARE(databaseChecksum(*database_), before);
    QCOMPARE(program->interaction->messages.size(), 1);
    const RecordingInteraction::Message& box = program->interaction->messages.first();
    QCOMPARE(box.title, QStringLiteral("Verbindung prüfen"));
    QVERIFY2(box.text.startsWith(QStringLiteral("Bereit für die Konvertierung.")),
             qPrintable(box.text));
    const QStringList log = window->logLines();
    QVERIFY2(log.contains(QStringLiteral("Schreibprobe")), qPrintable(log.join(u'\n')));
    QCOMPARE(log.last(), QStringLiteral("Bereit für die Konvertierung."));
    QVERIFY(window->menus().mnuVerbindungPruefen->isEnabled());
}

// The check in the connection's dialog takes the string typed there, refused as storing
// refuses it, and stores nothing: here a file that is no Orb database.
void TestWindowMenus::checkOfTheTypedConnection()
{
    prepare({}, {});
    const auto program = open();
    FrmMainMorv* window = program->mainWindow();
    const QString other = QDir(database_->folder()).filePath(QStringLiteral("leer.db"));
    writeFile(other, {});
    QStringList said;
    bool checked = false;
    inNextDialog<ConnectDialog>([&](ConnectDialog* dialog) {
        dialog->connectString->setText(QStringLiteral("Provider=SQLite;Server=(local);"));
        dialog->checkButton->click();
        dialog->connectString->setText(
            QStringLiteral("Provider=SQLite;Server=(local);Database=%1;").arg(other));
        dialog->checkButton->click();
        checked = QTest::qWaitFor([window] { return !window->isRunActive(); }, 120000);
        said = texts(program->interaction->messages);
        dialog->reject();
    });

    window->menus().mnuVerbindung->trigger();

    QVERIFY(checked);
    QCOMPARE(said.size(), 2);
    QVERIFY2(said.at(0).startsWith(QStringLiteral("Connectstring nicht gespeichert: ")),
             qPrintable(said.at(0)));
    QVERIFY2(said.at(1).startsWith(QStringLiteral("Nicht bereit: ")), qPrintable(said.at(1)));
    QCOMPARE(storedConnectString(), database_->connectString());
}

// While a run holds the database thread the check cannot start: the dialog says so rather
// than doing nothing.
void TestWindowMenus::checkThatCannotStartSaysSo()
{
    RecordingInteraction interaction;
    ConnectDialog dialog(interaction, QString());
    int asked = 0;
    dialog.setCheck([&](const QString&) {
        ++asked;
        return false;
    });
    dialog.connectString->setText(QStringLiteral("Provider=SQLite;Server=(local);Database=%1;")
                                      .arg(QDir::temp().filePath(QStringLiteral("orb.db"))));

    dialog.checkButton->click();

    QCOMPARE(asked, 1);
    QCOMPARE(texts(interaction.messages),
             QStringList{QStringLiteral("Während ein Lauf im Fenster läuft, ist keine Prüfung "
                                        "möglich; bitte danach noch einmal \"Verbindung "
                                        "prüfen\".")});
}

QTEST_MAIN(TestWindowMenus)
#include "tst_windowmenus.moc"
