// The window during a run, which works on a thread of its own: the window answers the person
// while the run goes on, and what the person sees comes in the order it always came.
#include "CsvReader.h"
#include "DbConnection.h"
#include "ExportFixture.h"
#include "FrmMainMorv.h"
#include "HoldAtStatement.h"
#include "MorvGlobal.h"
#include "RunRecordFiles.h"
#include "ShellFixture.h"
#include "TestDatabase.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QTreeView>

using namespace morv;
using namespace morv::test;

namespace {

const QString closeRefusedText =
    QStringLiteral("Warten Sie bitte, bis die Konvertierung vollständig abgeschlossen ist...");
const QString completedText = QStringLiteral("Daten erfogreich importiert !");
const QString runReportEnd = QStringLiteral("\nModul: frmMainMorv\nProzedur: cmdConvert_Click");
// The multi-row insert of a set's addresses: the second is that of the run's second set.
const QString secondSetsInsert = QStringLiteral("INTO Adress (");

} // namespace

class TestWindowRun : public QObject, protected WindowRunFixture {
    Q_OBJECT

private slots:
    void closeGuardWhileRunGoesOn();
    void closeDuringInputCheckFollowsIt();
    void noActiveStaffSaysWhy();
    void fileTakenAsWindows1252();
    void finalMessageNamesWhatWasLeftOut();
    void eachRunKeepsARecordOfItsOwn();
    void emptyVehicleFileConvertsTheAddresses();
    void messagesAfterWhatCameBefore_data();
    void messagesAfterWhatCameBefore();
    void runFailureReportedOnce();
    void programEndsDuringRun();
};

void TestWindowRun::closeGuardWhileRunGoesOn()
{
    prepare(addressLines(3000), {VehicleFields{QStringLiteral("1")}.line()});
    // The run stands at its second set of lines until the close box is up, so the box meets
    // a run with most of its work still to do.
    HoldAtStatement hold(secondSetsInsert, 2);
    const auto program = open();
    const auto releaseOnExit = qScopeGuard([&] { hold.release(); });
    program->global->onDatabaseThread([&] { program->global->connection().setObserver(&hold); });
    FrmMainMorv* window = program->mainWindow();
    int countWhenShown = -1;
    int countWhenAnswered = -1;
    program->interaction->onMessage = [&](const RecordingInteraction::Message& message) {
        if (message.text != closeRefusedText)
            return;
        // A real box, answered once the person has watched every row arrive behind it, or
        // the run has ended.
        QMessageBox box(QMessageBox::Information, message.title, message.text, QMessageBox::Ok,
                        window);
        countWhenShown = window->CountA->text().toInt();
        hold.release();
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, &box, [&] {
            if (window->CountA->text() == QLatin1String("3000") || !window->isRunActive())
                box.accept();
        });
        answer.start(10);
        // Should the box keep the run from going on, the test fails rather than waits for ever.
        QTimer::singleShot(60000, &box, &QMessageBox::accept);
        box.exec();
        countWhenAnswered = window->CountA->text().toInt();
    };

    window->cmdConvert->click();
    QVERIFY(QTest::qWaitFor([&] { return hold.isHolding(); }, 60000));
    QVERIFY(!window->close());

    // The counter counts a batch once it is stored: none of the lines in hand yet.
    QCOMPARE(countWhenShown, 0);
    QCOMPARE(countWhenAnswered, 3000);
    QVERIFY(window->isVisible());
    QVERIFY(QTest::qWaitFor([&] { return !window->isRunActive(); }, 120000));
    QCOMPARE(texts(program->interaction->messages),
             QStringList({closeRefusedText, completedMessage(window, {3000, 1})}));
    QCOMPARE(window->CountA->text(), QStringLiteral("3000"));

    // After the run the window closes as it always did.
    QVERIFY(window->close());
    QVERIFY(!window->isVisible());
}

void TestWindowRun::closeDuringInputCheckFollowsIt()
{
    // A close asked for while the input check's message stands, where no run is active yet:
    // the window closes without the guard's box, once the run's thread is done with the start.
    prepare(addressLines(1), {VehicleFields{QStringLiteral("1")}.line()});
    const auto program = open();
    FrmMainMorv* window = program->mainWindow();
    window->Paddr->setText(QDir(database_->folder()).filePath(QStringLiteral("fehlt")));
    bool closedAtOnce = true;
    bool startShown = true;
    program->interaction->onMessage = [&](const RecordingInteraction::Message&) {
        // The start button shows that a start is in hand.
        startShown = !window->cmdConvert->isEnabled();
        closedAtOnce = window->close();
    };

    QVERIFY(startAndWait(window));

    // The check's own text, then what it found, as the batch converter says it.
    QCOMPARE(texts(program->interaction->messages),
             QStringList{QStringLiteral("Fehlende oder falsche Angaben, bitte prüfen !\n\n"
                                        "DebiAddr %1: Datei nicht gefunden")
                             .arg(QDir::toNativeSeparators(window->Paddr->text()))});
    QVERIFY(startShown);
    QVERIFY(window->cmdConvert->isEnabled());
    QVERIFY(!closedAtOnce);
    QVERIFY(!window->isVisible());
    QVERIFY(!program->global->errorReporter());
}

void TestWindowRun::noActiveStaffSaysWhy()
{
    prepare(addressLines(1), {VehicleFields{QStringLiteral("1")}.line()});
    database_->exec(QStringLiteral("UPDATE Staff SET StafActive=0"));
    const auto program = open();
    FrmMainMorv* window = program->mainWindow();

    QVERIFY(startAndWait(window));

    // The run's line, then why, as the batch converter says it; no message box.
    QCOMPARE(window->logLines(),
             QStringList({QStringLiteral("Es konnte kein Default Mitarbeiter ermittelt werden, "
                                         "konvertierung nicht möglich..."),
                          QStringLiteral("Mandant 3 hat keinen aktiven Mitarbeiter.")}));
    QVERIFY(program->interaction->messages.isEmpty());
    QCOMPARE(database_->count(QStringLiteral("Adress")), 0);
    // A run that did not begin leaves no record of its own.
    QVERIFY(window->lastRunFolder().isEmpty());
    QVERIFY(!QFileInfo::exists(QDir(program->workFolder).filePath(QStringLiteral("Berichte"))));
}

// The person's word that the files are Windows-1252 reaches the input check from the window: a
// file that reads as UTF-8 is converted then, after a warning that says what it becomes.
void TestWindowRun::fileTakenAsWindows1252()
{
    prepare({AddressFields{QStringLiteral("1"), QStringLiteral("G\xC3\xB6TTINGEN")}.line()},
            {VehicleFields{QStringLiteral("1")}.line()});
    const auto program = open();
    FrmMainMorv* window = program->mainWindow();
    QVERIFY(startAndWait(window));
    QCOMPARE(program->interaction->messages.size(), 1);
    QVERIFY(program->interaction->messages.first().text.startsWith(
        QStringLiteral("Falsches Dateiformat von DebiAddr !")));
    QCOMPARE(database_->count(QStringLiteral("Adress")), 0);

    program->interaction->messages.clear();
    window->setTakeAsWindows1252(true);
    QVERIFY(startAndWait(window));
    const QStringList shown = texts(program->interaction->messages);
    QCOMPARE(shown.size(), 2);
    QVERIFY2(shown.first().contains(QStringLiteral("wird aber wie verlangt als Windows-1252 "
                                                   "gelesen; dort ist es \"Ã¶\"")),
             qPrintable(shown.first()));
    QCOMPARE(shown.last(), completedMessage(window, {1, 1}));
    QCOMPARE(database_->count(QStringLiteral("Adress")), 1);
}

// The final message names what the run left out and where each line is, and its second button
// opens the run's folder.
void TestWindowRun::finalMessageNamesWhatWasLeftOut()
{
    prepare(addressLines(10), vehiclesWithTwoOwnersMissing());
    const auto program = open();
    FrmMainMorv* window = program->mainWindow();
    const RecordingDesktop& opened = recordDesktop(window);
    program->interaction->onChoice = [](const RecordingInteraction::Message& message) {
        return int(message.buttons.indexOf(QStringLiteral("Berichtsordner öffnen")));
    };

    QVERIFY(startAndWait(window));

    const QString folder = window->lastRunFolder();
    QCOMPARE(texts(program->interaction->messages),
             QStringList{QStringLiteral("Daten erfogreich importiert !\n\n"
                                        "Importierte Adressen: 10\n"
                                        "Importierte Fahrzeuge: 9\n"
                                        "Fahrzeuge ohne Besitzer, nicht importiert: 2\n"
                                        "Zeilen mit doppeltem Schlüssel: 1\n"
                                        "Abgelehnte Zeilen: 0\n"
                                        "Bereits konvertiert: 0 Adressen, 0 Fahrzeuge\n\n"
                                        "Jede Zeile mit ihrem Ergebnis: MIGRATION.csv\n"
                                        "Die doppelten und abgelehnten Zeilen: REJECTS.txt\n"
                                        "Berichte: ") +
                         QDir::toNativeSeparators(folder)});
    QCOMPARE(program->interaction->messages.first().title, QStringLiteral("Info"));
    QCOMPARE(opened.opened, QStringList{folder});
    QCOMPARE(window->CountF->text(), QStringLiteral("9"));
    QVERIFY(readFile(QDir(folder).filePath(QStringLiteral("REJECTS.txt"))).contains("HH-A 1"));
}

// Two runs of the window in the same second: each has its folder, its reports, its log and its
// summary, and the second changes nothing of the first's. The second names where each line
// converted before went.
void TestWindowRun::eachRunKeepsARecordOfItsOwn()
{
    prepare(
        {AddressFields{QStringLiteral("4711")}.line(), AddressFields{QStringLiteral("417")}.line()},
        {VehicleFields{QStringLiteral("417")}.line()});
    database_->exec(QStringLiteral(
        "INSERT INTO Adress (AdreAddrId, CreateBy, RecordID) VALUES (417, 'ORB', 1)"));
    const auto program = open();
    FrmMainMorv* window = program->mainWindow();
    const QString reports = QDir(program->workFolder).filePath(QStringLiteral("Berichte"));
    // Without the file cell.
    const auto rows = [](const QString& folder) {
        QStringList texts;
        for (const QString& row :
             reportRows(QDir(folder).filePath(QStringLiteral("MIGRATION.csv"))))
            texts << row.section(u';', 1);
        return texts;
    };
    const auto totals = [](const QString& folder) {
        return runSummary(folder).value(QStringLiteral("totals")).toObject();
    };

    QVERIFY(startAndWait(window));
    const QString first = window->lastRunFolder();
    QCOMPARE(first, QDir(reports).filePath(QStringLiteral("2003-03-03 14-05-00 Konvertierung")));
    QCOMPARE(texts(program->interaction->messages),
             QStringList{completedMessage(window, {.addresses = 2, .vehicles = 1, .reKeyed = 1})});
    const QStringList firstRows{"1;4711;importiert;4711;Hans Muster",
                                "2;417;neue ID;4712;Hans Muster", "1;417;importiert;1;HH-AB 123"};
    QCOMPARE(rows(first), firstRows);
    QCOMPARE(totals(first).value(QStringLiteral("importedAddresses")).toInt(), 2);
    QCOMPARE(window->CountA->text(), QStringLiteral("2"));
    const QByteArray firstSummary =
        readFile(QDir(first).filePath(QStringLiteral("Zusammenfassung.json")));

    program->interaction->clear();
    QVERIFY(startAndWait(window));
    const QString second = window->lastRunFolder();
    QCOMPARE(second,
             QDir(reports).filePath(QStringLiteral("2003-03-03 14-05-00 Konvertierung (2)")));
    // A second run says what became of the lines: nothing imported, all converted before.
    QCOMPARE(texts(program->interaction->messages),
             QStringList{completedMessage(window, {.addressesBefore = 2, .vehiclesBefore = 1})});
    QCOMPARE(rows(second), (QStringList{"1;4711;bereits konvertiert;4711;Hans Muster",
                                        "2;417;bereits konvertiert;4712;Hans Muster",
                                        "1;417;Fahrzeug schon importiert;1;HH-AB 123"}));
    const QJsonObject summary = runSummary(second);
    QCOMPARE(summary.value(QStringLiteral("kind")).toString(), QStringLiteral("Konvertierung"));
    QCOMPARE(summary.value(QStringLiteral("exitStatus")).toInt(-1), 0);
    QCOMPARE(summary.value(QStringLiteral("ended")).toBool(), true);
    QCOMPARE(totals(second).value(QStringLiteral("importedAddresses")).toInt(), 0);
    QCOMPARE(summary.value(QStringLiteral("phases"))
                 .toObject()
                 .value(QStringLiteral("addressPass1"))
                 .toObject()
                 .value(QStringLiteral("convertedBefore"))
                 .toInt(),
             2);
    // The first run's record as it was; each run's log holds its own lines, LOG.txt both.
    QCOMPARE(rows(first), firstRows);
    QCOMPARE(readFile(QDir(first).filePath(QStringLiteral("Zusammenfassung.json"))), firstSummary);
    const QStringList secondLog = logTexts(QDir(second).filePath(QStringLiteral("LOG.txt")));
    QCOMPARE(secondLog, window->logLines());
    QCOMPARE(logTexts(QDir(program->workFolder).filePath(QStringLiteral("LOG.txt"))),
             logTexts(QDir(first).filePath(QStringLiteral("LOG.txt"))) + secondLog);
}

// A workshop's customers without vehicles: the addresses are converted, and the log says why
// no vehicle is.
void TestWindowRun::emptyVehicleFileConvertsTheAddresses()
{
    prepare(addressLines(2), {});
    const auto program = open();
    FrmMainMorv* window = program->mainWindow();

    QVERIFY(startAndWait(window));

    QCOMPARE(texts(program->interaction->messages), QStringList{completedMessage(window, {2})});
    QCOMPARE(window->logLines().mid(window->logLines().size() - 2),
             (QStringList{QStringLiteral("*** Fahrzeuge werden konvertiert ***"),
                          QStringLiteral("DebiFzg ist leer: keine Fahrzeuge zu konvertieren")}));
    QCOMPARE(database_->count(QStringLiteral("Adress")), 2);
    QCOMPARE(window->counterText(Counter::Addresses), QStringLiteral("2"));
}

void TestWindowRun::messagesAfterWhatCameBefore_data()
{
    QTest::addColumn<QList<QByteArray>>("addresses");
    QTest::addColumn<QString>("messageEnd");

    const QList<QByteArray> whole = addressLines(40);
    QList<QByteArray> cut = whole;
    cut.insert(25, QByteArray("\"26\",\"kurz\""));
    QTest::newRow("final message") << whole << completedText;
    QTest::newRow("error report") << cut << runReportEnd;
}

void TestWindowRun::messagesAfterWhatCameBefore()
{
    QFETCH(QList<QByteArray>, addresses);
    QFETCH(QString, messageEnd);
    prepare(addresses, {VehicleFields{QStringLiteral("7")}.line()});
    const auto program = open();
    FrmMainMorv* window = program->mainWindow();
    const QString logFile = QDir(program->workFolder).filePath(QStringLiteral("LOG.txt"));
    // What the person sees while the message stands.
    struct Seen {
        bool onWindowThread;
        QStringList listRows;
        qsizetype logFileLines;
        QString countA;
        QString countF;
    };
    QList<Seen> seen;
    program->interaction->onMessage = [&](const RecordingInteraction::Message& shown) {
        QStringList rows;
        for (int row = 0; row < window->List1->model()->rowCount(); ++row)
            rows.append(window->List1->model()->index(row, 0).data().toString());
        seen.append({shown.thread == window->thread(), rows, readFile(logFile).count("\r\n"),
                     window->CountA->text(), window->CountF->text()});
    };

    QVERIFY(startAndWait(window));

    QCOMPARE(program->interaction->messages.size(), 1);
    const QString text = program->interaction->messages.first().text;
    QVERIFY2(
        text.endsWith(messageEnd == completedText ? completedMessage(window, {40, 1}) : messageEnd),
        qPrintable(text));
    const Seen& atMessage = seen.first();
    QVERIFY(atMessage.onWindowThread);
    // Every line logged before the message stood in the list and in LOG.txt as it showed,
    // with the counters as the run leaves them.
    QCOMPARE(atMessage.listRows, window->logLines());
    QCOMPARE(atMessage.logFileLines, window->logLines().size());
    QCOMPARE(atMessage.countA, window->CountA->text());
    QCOMPARE(atMessage.countF, window->CountF->text());
}

void TestWindowRun::runFailureReportedOnce()
{
    QList<QByteArray> addresses = addressLines(10);
    addresses.insert(5, QByteArray());
    prepare(addresses, {VehicleFields{QStringLiteral("1")}.line()});
    const auto program = open();
    FrmMainMorv* window = program->mainWindow();
    RecordingInteraction& interaction = *program->interaction;

    QVERIFY(startAndWait(window));

    QCOMPARE(interaction.messages.size(), 1);
    QVERIFY(interaction.messages.first().text.endsWith(runReportEnd));
    QCOMPARE(window->CountA->text(), QStringLiteral("5"));
    QVERIFY(!window->isConversionRunning());
    QCOMPARE(interaction.cursorStates, QList<bool>({true, false}));

    // The window is usable: the next start runs to its end, and the window closes after it.
    writeFile(addresses_, joinLines(addressLines(10)));
    interaction.clear();
    QVERIFY(startAndWait(window));
    QCOMPARE(texts(interaction.messages),
             QStringList{
                 completedMessage(window, {.addresses = 5, .vehicles = 1, .addressesBefore = 5})});
    QCOMPARE(window->CountA->text(), QStringLiteral("5"));
    QVERIFY(window->close());
}

void TestWindowRun::programEndsDuringRun()
{
    prepare(addressLines(3000), {VehicleFields{QStringLiteral("1")}.line()});
    // The run stands at its second set of lines until the window has told it to stop.
    HoldAtStatement hold(secondSetsInsert, 2);
    auto program = open();
    const auto releaseOnExit = qScopeGuard([&] { hold.release(); });
    program->global->onDatabaseThread([&] { program->global->connection().setObserver(&hold); });
    FrmMainMorv* window = program->mainWindow();
    QObject::connect(window, &FrmMainMorv::runToldToStop, [&] { hold.release(); });
    window->cmdConvert->click();
    QVERIFY(QTest::qWaitFor([&] { return hold.isHolding(); }, 60000));

    // As the program's main does once its event loop has ended: the window goes while the run
    // is active, and the run, stopped at its line, waits for no answer.
    program->window.reset();
    program->global->onDatabaseThread([&] { program->global->connection().setObserver(nullptr); });

    QVERIFY(program->interaction->messages.isEmpty());
    const int stored = database_->count(QStringLiteral("AddrToComp"));
    QVERIFY2(stored >= 500 && stored < 3000, qPrintable(QString::number(stored)));
    QCOMPARE(database_->count(QStringLiteral("Adress")), stored);
    QCOMPARE(database_->count(QStringLiteral("Banks")), stored);
    // Wherever the run stopped, even inside a set, every stored line is in LOG.txt and in
    // the migration report.
    const QString log = QString::fromLatin1(
        readFile(QDir(program->workFolder).filePath(QStringLiteral("LOG.txt"))));
    QCOMPARE(int(log.count(QLatin1String("Konvertiert wird Adresse mit ID"))), stored);
    // The run's own report, the one folder of reports so far; its summary says that it ended
    // through a failure, the window going.
    const QStringList runs = QDir(QDir(program->workFolder).filePath(QStringLiteral("Berichte")))
                                 .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(runs, QStringList{QStringLiteral("2003-03-03 14-05-00 Konvertierung")});
    const QString run =
        QDir(program->workFolder).filePath(QStringLiteral("Berichte/") + runs.first());
    bool wellFormed = false;
    const QList<QStringList> report =
        readCsv(QString::fromLatin1(readFile(QDir(run).filePath(QStringLiteral("MIGRATION.csv")))),
                &wellFormed);
    QVERIFY(wellFormed);
    QCOMPARE(int(report.size()) - 1, stored);
    const QJsonObject summary = runSummary(run);
    QCOMPARE(summary.value(QStringLiteral("exitStatus")).toInt(-1), 2);
    QCOMPARE(summary.value(QStringLiteral("totals"))
                 .toObject()
                 .value(QStringLiteral("importedAddresses"))
                 .toInt(),
             stored);

    // The next start completes the job.
    program.reset();
    const auto again = open();
    QVERIFY(startAndWait(again->mainWindow()));
    QCOMPARE(texts(again->interaction->messages),
             QStringList{completedMessage(
                 again->mainWindow(),
                 {.addresses = 3000 - stored, .vehicles = 1, .addressesBefore = stored})});
    QCOMPARE(again->mainWindow()->CountA->text(), QString::number(3000 - stored));
    QCOMPARE(database_->count(QStringLiteral("Adress")), 3000);
}

QTEST_MAIN(TestWindowRun)
#include "tst_windowrun.moc"
