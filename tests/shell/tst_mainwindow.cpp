#include "DbConnection.h"
#include "ExportFixture.h"
#include "Failure.h"
#include "FileChooser.h"
#include "FrmMainMorv.h"
#include "MandantComboBox.h"
#include "ShellFixture.h"
#include "TestDatabase.h"
#include "WindowMenus.h"

#include <QFile>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <QTreeView>

using namespace morv;
using namespace morv::test;

namespace {

class FakeChooser : public FileChooser {
public:
    enum Answer { Cancel, Name, Fail };
    Answer answer = Cancel;
    QString name;
    QStringList titles;
    QStringList currents;

    std::optional<QString> chooseFile(const QString& title, const QString& current) override
    {
        titles.append(title);
        currents.append(current);
        if (answer == Fail)
            throw Failure(FailureNumber::Runtime, QStringLiteral("Dialog nicht verfügbar"));
        if (answer == Cancel)
            return std::nullopt;
        return name;
    }
};

QString logFile(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("LOG.txt"));
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void controls_data();
    void controls();
    void windowFrame();
    void companiesInDatabaseOrder();
    void emptyCompanyTable();
    void loadFailureLeavesWindowUsable();
    void closeGuard();
    void browse_data();
    void browse();
    void browseStartsAtThePathInTheBox_data();
    void browseStartsAtThePathInTheBox();
    void writeLogKeepsRunsInFile();
    void writeLogWithoutFolder();
    void cutLogLineShowsAsToolTip();
    void convertClick();

private:
    std::unique_ptr<Program> start(const TestDatabase& database, const QString& folder = {})
    {
        settings_.setConnectString(
            QStringLiteral("Provider=SQLite;Server=Werkstatt01;Database=%1;").arg(database.path()));
        auto program = std::make_unique<Program>(folder);
        if (!program->main())
            qFatal("start-up failed");
        return program;
    }

    SettingsSandbox settings_;
};

void TestMainWindow::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("at");

    QTest::newRow("Label2(2)") << "Label2_2"
                               << "QLabel"
                               << "Mandant:" << QRect(8, 108, 89, 17);
    QTest::newRow("ComboMandant") << "ComboMandant"
                                  << "QComboBox"
                                  << "" << QRect(120, 104, 249, 19);
    QTest::newRow("Label2(0)") << "Label2_0"
                               << "QLabel"
                               << "Pfad zu DebiAddr:" << QRect(8, 132, 89, 17);
    QTest::newRow("Paddr") << "Paddr"
                           << "QLineEdit"
                           << "" << QRect(120, 128, 249, 19);
    QTest::newRow("Command1") << "Command1"
                              << "QPushButton"
                              << ".." << QRect(372, 128, 21, 19);
    QTest::newRow("Label2(1)") << "Label2_1"
                               << "QLabel"
                               << "Pfad zu DebiFzg:" << QRect(8, 156, 89, 17);
    QTest::newRow("Pfzg") << "Pfzg"
                          << "QLineEdit"
                          << "" << QRect(120, 152, 249, 19);
    QTest::newRow("Command2") << "Command2"
                              << "QPushButton"
                              << ".." << QRect(372, 152, 21, 19);
    QTest::newRow("Label2(3)") << "Label2_3"
                               << "QLabel"
                               << "Importierte Adressen:" << QRect(8, 176, 105, 17);
    QTest::newRow("CountA") << "CountA"
                            << "QLineEdit"
                            << "0" << QRect(120, 176, 60, 19);
    QTest::newRow("cmdConvert") << "cmdConvert"
                                << "QPushButton"
                                << "Konvertierung starten" << QRect(188, 176, 179, 41);
    QTest::newRow("Label2(4)") << "Label2_4"
                               << "QLabel"
                               << "Importierte Fahrzeuge:" << QRect(8, 200, 105, 17);
    QTest::newRow("CountF") << "CountF"
                            << "QLineEdit"
                            << "0" << QRect(120, 200, 60, 19);
    QTest::newRow("List1") << "List1"
                           << "QTreeView"
                           << "" << QRect(0, 228, 400, 134);
    QTest::newRow("Label1") << "Label1"
                            << "QLabel"
                            << "Verbindung zu Server : Werkstatt01 auf Datenbank : @"
                            << QRect(0, 364, 400, 20);
}

void TestMainWindow::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, caption);
    QFETCH(QRect, at);
    TestDatabase database;
    const auto program = start(database);
    FrmMainMorv* window = program->mainWindow();

    QWidget* control = window->findChild<QWidget*>(name);
    QVERIFY(control);
    QVERIFY(control->inherits(kind.toLatin1()));
    QString text;
    if (auto* label = qobject_cast<QLabel*>(control))
        text = label->text();
    else if (auto* button = qobject_cast<QPushButton*>(control))
        text = button->text();
    else if (auto* edit = qobject_cast<QLineEdit*>(control))
        text = edit->text();
    QCOMPARE(text, caption.replace(u'@', database.path()));

    const qreal scale = window->screen()->logicalDotsPerInch() / 96.0;
    const QRect scaled(qRound(at.x() * scale), qRound(at.y() * scale), qRound(at.width() * scale),
                       qRound(at.height() * scale));
    QCOMPARE(control->geometry(), scaled);
}

void TestMainWindow::windowFrame()
{
    TestDatabase database;
    const auto program = start(database);
    FrmMainMorv* window = program->mainWindow();

    QCOMPARE(window->objectName(), QStringLiteral("frmMainMorv"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Morvelan 2 Orb"));
    const qreal scale = window->screen()->logicalDotsPerInch() / 96.0;
    const QSize client(qRound(400 * scale), qRound(386 * scale));
    // The client area below the menu bar keeps its size; the window is as high as both.
    QWidget* area = window->clientArea();
    QCOMPARE(area->size(), client);
    QCOMPARE(area->geometry().top(), window->menus().bar->geometry().bottom() + 1);
    QCOMPARE(area->geometry().left(), 0);
    const QSize whole(client.width(), client.height() + window->menus().bar->height());
    QCOMPARE(window->size(), whole);
    QCOMPARE(window->minimumSize(), whole);
    QCOMPARE(window->maximumSize(), whole);
    for (QWidget* control : area->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        QVERIFY2(area->rect().contains(control->geometry()), qPrintable(control->objectName()));

    for (int i = 0; i < 5; ++i)
        QCOMPARE(window->Label2.at(i)->objectName(), QStringLiteral("Label2_%1").arg(i));
    QAbstractItemModel* companies = window->ComboMandant->model();
    QCOMPARE(companies->headerData(0, Qt::Horizontal).toString(), QStringLiteral("ID"));
    QCOMPARE(companies->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Bezeichung"));
    for (QLineEdit* counter : {window->CountA, window->CountF})
        QCOMPARE(counter->palette().color(QPalette::Text), QColor(Qt::blue));
    // The counters' captions in the font of the others, and every caption whole.
    for (const QLabel* label : std::as_const(window->Label2)) {
        QCOMPARE(label->font(), window->Label2.at(2)->font());
        QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
                 qPrintable(label->text()));
    }
}

void TestMainWindow::companiesInDatabaseOrder()
{
    TestDatabase database;
    database.addCompany(7, QStringLiteral("Werkstatt Süd"));
    database.addCompany(3, QStringLiteral("Werkstatt Nord"));
    database.addCompany(12, QStringLiteral("Zentrale"));
    const auto program = start(database);
    MandantComboBox* box = program->mainWindow()->ComboMandant;

    const QList<QVariantList> rows =
        database.rows(QStringLiteral("SELECT CompCompId, CompDescription1 FROM Company"));
    QCOMPARE(box->rowCount(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        QCOMPARE(box->cellText(i, 0), rows.at(i).at(0).toString());
        QCOMPARE(box->cellText(i, 1), rows.at(i).at(1).toString());
    }
    QCOMPARE(box->value(), rows.first().at(0).toString());
    QCOMPARE(box->currentIndex(), 0);
    // The field shows number and name; the input check reads the number.
    QCOMPARE(box->lineEdit()->text(),
             rows.first().at(0).toString() + QStringLiteral(" – ") + rows.first().at(1).toString());
    QCOMPARE(program->mainWindow()->inputValues().companyValue, box->value());

    box->setValue(QStringLiteral("12"));
    QCOMPARE(box->currentIndex(), 2);
    QCOMPARE(box->value(), QStringLiteral("12"));
    QCOMPARE(box->lineEdit()->text(), QStringLiteral("12 – Zentrale"));
    // A value no row has shows alone, and stays the value.
    box->setValue(QStringLiteral("99"));
    QCOMPARE(box->lineEdit()->text(), QStringLiteral("99"));
    QCOMPARE(box->value(), QStringLiteral("99"));
}

void TestMainWindow::emptyCompanyTable()
{
    TestDatabase database;
    const auto program = start(database);
    MandantComboBox* box = program->mainWindow()->ComboMandant;

    QCOMPARE(box->rowCount(), 0);
    QCOMPARE(box->value(), QStringLiteral("0"));
    QVERIFY(program->interaction->messages.isEmpty());
}

void TestMainWindow::loadFailureLeavesWindowUsable()
{
    // A company list the load step cannot read: its description column is gone.
    TestDatabase database;
    database.addCompany(3, QStringLiteral("Werkstatt Nord"));
    database.exec(
        QStringLiteral("ALTER TABLE Company RENAME COLUMN CompDescription1 TO CompDescriptionWeg"));
    const auto program = start(database);
    FrmMainMorv* window = program->mainWindow();

    QCOMPARE(program->interaction->messages.size(), 1);
    QVERIFY(program->interaction->messages.first().text.endsWith(
        QStringLiteral("\nModul: frmMainMorv\nProzedur: Form_Load")));
    QVERIFY(window->isVisible());
    QVERIFY(window->Label1->text().startsWith(QStringLiteral("Verbindung zu Server : ")));
    QCOMPARE(window->ComboMandant->rowCount(), 0);
    QVERIFY(window->cmdConvert->isEnabled());
    QVERIFY(!window->Paddr->isReadOnly());
}

void TestMainWindow::closeGuard()
{
    TestDatabase database;
    const auto program = start(database);
    FrmMainMorv* window = program->mainWindow();

    window->setConversionRunning(true);
    QVERIFY(!window->close());
    QVERIFY(window->isVisible());
    QCOMPARE(program->interaction->messages.size(), 1);
    QCOMPARE(program->interaction->messages.first().title, QStringLiteral("Achtung"));
    QCOMPARE(
        program->interaction->messages.first().text,
        QStringLiteral("Warten Sie bitte, bis die Konvertierung vollständig abgeschlossen ist..."));
    QCOMPARE(program->interaction->messages.first().icon, MessageIcon::Information);
    QVERIFY(program->global->errorReporter());

    window->setConversionRunning(false);
    QVERIFY(window->close());
    QVERIFY(!window->isVisible());
    QCOMPARE(program->interaction->messages.size(), 1);
    QVERIFY(!program->global->errorReporter());
}

void TestMainWindow::browse_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");

    QTest::newRow("DebiAddr chosen") << 1 << int(FakeChooser::Name) << "/daten/DEBIADDR.TXT"
                                     << "/daten/DEBIADDR.TXT";
    QTest::newRow("DebiFzg chosen") << 2 << int(FakeChooser::Name) << "/daten/DEBIFZG.TXT"
                                    << "/daten/DEBIFZG.TXT";
    QTest::newRow("cancelled") << 1 << int(FakeChooser::Cancel) << ""
                               << "vorher";
    QTest::newRow("no name") << 2 << int(FakeChooser::Name) << ""
                             << "vorher";
    QTest::newRow("dialog failed") << 1 << int(FakeChooser::Fail) << ""
                                   << "vorher";
}

void TestMainWindow::browse()
{
    QFETCH(int, button);
    QFETCH(int, answer);
    QFETCH(QString, name);
    QFETCH(QString, path);
    TestDatabase database;
    const auto program = start(database);
    FrmMainMorv* window = program->mainWindow();
    auto chooser = std::make_unique<FakeChooser>();
    FakeChooser* fake = chooser.get();
    fake->answer = FakeChooser::Answer(answer);
    fake->name = name;
    window->setFileChooser(std::move(chooser));
    window->Paddr->setText(QStringLiteral("vorher"));
    window->Pfzg->setText(QStringLiteral("vorher"));

    (button == 1 ? window->Command1 : window->Command2)->click();

    QLineEdit* target = button == 1 ? window->Paddr : window->Pfzg;
    QLineEdit* other = button == 1 ? window->Pfzg : window->Paddr;
    QCOMPARE(fake->titles, QStringList{button == 1 ? QStringLiteral("Pfad zu DebiAddr")
                                                   : QStringLiteral("Pfad zu DebiFzg")});
    // The dialog starts from the path in the button's own box.
    QCOMPARE(fake->currents, QStringList{QStringLiteral("vorher")});
    QCOMPARE(target->text(), path);
    QCOMPARE(other->text(), QStringLiteral("vorher"));
    QVERIFY(program->interaction->messages.isEmpty());
}

void TestMainWindow::browseStartsAtThePathInTheBox_data()
{
    QTest::addColumn<QString>("inBox");
    QTest::addColumn<QString>("start");
    // @: a folder that is there, with the file DEBIADDR.TXT in it.
    QTest::newRow("a file there") << "@/DEBIADDR.TXT"
                                  << "@/DEBIADDR.TXT";
    QTest::newRow("a file not there, in a folder there") << "@/DEBIFZG.TXT"
                                                         << "@/DEBIFZG.TXT";
    QTest::newRow("a folder") << "@"
                              << "@";
    QTest::newRow("a folder not there") << "@/fehlt/DEBIADDR.TXT"
                                        << "zuletzt";
    QTest::newRow("empty box") << ""
                               << "zuletzt";
    QTest::newRow("blanks") << "  "
                            << "zuletzt";
}

void TestMainWindow::browseStartsAtThePathInTheBox()
{
    QFETCH(QString, inBox);
    QFETCH(QString, start);
    QTemporaryDir dir;
    writeFile(QDir(dir.path()).filePath(QStringLiteral("DEBIADDR.TXT")), "\"1\"\r\n");
    const QString folder = QDir(dir.path()).absolutePath();
    QCOMPARE(startFile(inBox.replace(u'@', folder), QStringLiteral("zuletzt")),
             start.replace(u'@', folder));
}

void TestMainWindow::writeLogKeepsRunsInFile()
{
    TestDatabase database;
    const auto program = start(database);
    writeFile(logFile(program->workFolder), "aus einem früheren Start\r\n");
    FrmMainMorv* window = program->mainWindow();

    window->writeLog(QStringLiteral("erster Lauf"));
    window->writeLog(QStringLiteral("erster Lauf, Ende"));
    window->clearLog();
    window->writeLog(QStringLiteral("zweiter Lauf"));
    window->writeLog(QStringLiteral("zweiter Lauf, Ende"));

    QCOMPARE(window->logLines(),
             QStringList({QStringLiteral("zweiter Lauf"), QStringLiteral("zweiter Lauf, Ende")}));
    // The list shows and selects the newest line once the window gets to draw.
    QTRY_COMPARE(window->List1->currentIndex().row(), 1);
    QCOMPARE(window->List1->model()->rowCount(), 2);
    // FixedClock's default time.
    QCOMPARE(readFile(logFile(program->workFolder)),
             QByteArray("03.03.2003 14:05:00 > erster Lauf\r\n"
                        "03.03.2003 14:05:00 > erster Lauf, Ende\r\n"
                        "03.03.2003 14:05:00 > zweiter Lauf\r\n"
                        "03.03.2003 14:05:00 > zweiter Lauf, Ende\r\n"));
}

// A work folder that is gone: the window keeps every line, and nothing interrupts the person.
// A folder that takes no files is the case of tst_readonlylogfolder.
void TestMainWindow::writeLogWithoutFolder()
{
    TestDatabase database;
    QTemporaryDir dir;
    const QString folder = QDir(dir.path()).filePath(QStringLiteral("fehlt"));
    const auto program = start(database, folder);
    FrmMainMorv* window = program->mainWindow();

    window->writeLog(QStringLiteral("eins"));
    window->writeLog(QStringLiteral("zwei"));

    QCOMPARE(window->logLines(), QStringList({QStringLiteral("eins"), QStringLiteral("zwei")}));
    QVERIFY(!QFile::exists(logFile(folder)));
    QVERIFY(program->interaction->messages.isEmpty());
}

void TestMainWindow::cutLogLineShowsAsToolTip()
{
    TestDatabase database;
    const auto program = start(database);
    FrmMainMorv* window = program->mainWindow();
    const QString shortLine = QStringLiteral("*** Adressen werden konvertiert ***");
    const QString longLine = QStringLiteral("Adresse mit ID 4711 wurde bereits konvertiert, sie "
                                            "steht in Orb unter Werkstatt Nord, Hauptstr. 1");
    window->writeLog(shortLine);
    window->writeLog(longLine);
    QTRY_COMPARE(window->List1->model()->rowCount(), 2);
    const auto toolTipAt = [window](int row) {
        const QRect cell = window->List1->visualRect(window->List1->model()->index(row, 0));
        const QPoint at(cell.left() + 10, cell.center().y());
        QHelpEvent help(QEvent::ToolTip, at, window->List1->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(window->List1->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };

    QCOMPARE(toolTipAt(0), QString());
    QCOMPARE(toolTipAt(1), longLine);
    // The list scrolls sideways as far as the long line reaches.
    QScrollBar* sideways = window->List1->horizontalScrollBar();
    QVERIFY(sideways->maximum() > 0);
    QVERIFY(window->List1->header()->sectionSize(0) >=
            window->List1->fontMetrics().horizontalAdvance(longLine));
    QToolTip::hideText();
}

void TestMainWindow::convertClick()
{
    TestDatabase database;
    database.addCompany(3, QStringLiteral("Werkstatt Nord"));
    database.addStaff(21, 3, true);
    const auto program = start(database);
    FrmMainMorv* window = program->mainWindow();
    RecordingInteraction& interaction = *program->interaction;

    // A start while a run is active is not taken.
    window->setConversionRunning(true);
    window->cmdConvert->click();
    QVERIFY(interaction.messages.isEmpty());
    window->setConversionRunning(false);

    QVERIFY(startAndWait(window));
    QCOMPARE(interaction.messages.size(), 1);
    // Which field is empty follows the check's own text.
    QCOMPARE(interaction.messages.first().text,
             QStringLiteral("Fehlende oder falsche Angaben, bitte prüfen !\n\n"
                            "DebiAddr: kein Pfad angegeben\nDebiFzg: kein Pfad angegeben"));

    QTemporaryDir dir;
    const QString addresses = QDir(dir.path()).filePath(QStringLiteral("DEBIADDR.TXT"));
    const QString vehicles = QDir(dir.path()).filePath(QStringLiteral("DEBIFZG.TXT"));
    AddressFields address;
    address.key = QStringLiteral("4711");
    VehicleFields vehicle;
    vehicle.owner = QStringLiteral("4711");
    writeFile(addresses, joinLines({address.line()}));
    writeFile(vehicles, joinLines({vehicle.line()}));
    window->Paddr->setText(addresses);
    window->Pfzg->setText(vehicles);
    interaction.clear();

    QVERIFY(startAndWait(window));

    QCOMPARE(interaction.messages.size(), 1);
    QCOMPARE(interaction.messages.first().text, completedMessage(window, {1, 1}));
    QCOMPARE(interaction.messages.first().buttons,
             (QStringList{QStringLiteral("OK"), QStringLiteral("Berichtsordner öffnen")}));
    QVERIFY(!window->lastRunFolder().isEmpty());
    QCOMPARE(program->global->selectedCompanyId(), 3);
    QCOMPARE(window->CountA->text(), QStringLiteral("1"));
    QCOMPARE(window->CountF->text(), QStringLiteral("1"));
    QVERIFY(!window->isConversionRunning());
    QCOMPARE(window->logLines().first(), QStringLiteral("*** Adressen werden konvertiert ***"));
    QVERIFY(QFile::exists(logFile(program->workFolder)));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
