// The window as a screen reader reads it, through its accessibility tree: the menu entries with
// their names, roles and Alt letters, the controls of the client area named by their captions,
// and the final box of a run with its text and buttons. The entries are pressed through the
// tree too. Run offscreen and, where xvfb-run is there, on an X server.
#include "ShellFixture.h"
#include "WidgetInteraction.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QMessageBox>
#include <QSet>
#include <QTest>

using namespace morv;
using namespace morv::test;

namespace {

struct Node {
    QAccessible::Role role;
    QString name;
};

QList<QAccessibleInterface*> childrenOf(QAccessibleInterface* node)
{
    QList<QAccessibleInterface*> all;
    for (int i = 0; i < node->childCount(); ++i) {
        if (QAccessibleInterface* child = node->child(i))
            all.append(child);
    }
    return all;
}

// The first node below this one, depth first, that has the role and, where given, the name.
QAccessibleInterface* find(QAccessibleInterface* node, QAccessible::Role role,
                           const QString& name = QString())
{
    for (QAccessibleInterface* child : childrenOf(node)) {
        if (child->role() == role && (name.isNull() || child->text(QAccessible::Name) == name))
            return child;
        if (QAccessibleInterface* below = find(child, role, name))
            return below;
    }
    return nullptr;
}

// Every node below this one with the role, depth first.
QList<QAccessibleInterface*> findAll(QAccessibleInterface* node, QAccessible::Role role)
{
    QList<QAccessibleInterface*> found;
    for (QAccessibleInterface* child : childrenOf(node)) {
        if (child->role() == role)
            found.append(child);
        found += findAll(child, role);
    }
    return found;
}

QAccessibleInterface* tree(QObject* object)
{
    return QAccessible::queryAccessibleInterface(object);
}

// The entries of a menu, as the menu bar's item for it has them: separators with no name.
QList<Node> entriesOf(QAccessibleInterface* bar, const QString& menu)
{
    QList<Node> entries;
    QAccessibleInterface* item = find(bar, QAccessible::MenuItem, menu);
    if (!item)
        return entries;
    QAccessibleInterface* popup = find(item, QAccessible::PopupMenu);
    if (!popup)
        return entries;
    for (QAccessibleInterface* entry : childrenOf(popup))
        entries.append({entry->role(), entry->text(QAccessible::Name)});
    return entries;
}

void press(QAccessibleInterface* node)
{
    QAccessibleActionInterface* actions = node->actionInterface();
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    actions->doAction(QAccessibleActionInterface::pressAction());
}

} // namespace

class TestAccessibility : public QObject, protected WindowRunFixture {
    Q_OBJECT

private slots:
    void menuBar();
    void menuEntries_data();
    void menuEntries();
    void entriesPressedThroughTheTree();
    void clientArea_data();
    void clientArea();
    void finalBox();
};

void TestAccessibility::menuBar()
{
    prepare({}, {});
    const auto program = open();
    QAccessibleInterface* window = tree(program->mainWindow());
    QVERIFY(window);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Morvelan 2 Orb"));

    QAccessibleInterface* bar = find(window, QAccessible::MenuBar);
    QVERIFY(bar);
    QStringList names;
    QStringList letters;
    for (QAccessibleInterface* item : childrenOf(bar)) {
        QCOMPARE(item->role(), QAccessible::MenuItem);
        names << item->text(QAccessible::Name);
        letters << item->text(QAccessible::Accelerator);
    }
    QCOMPARE(names, (QStringList{"Datei", "Einstellungen", "Hilfe"}));
    QCOMPARE(letters, (QStringList{"Alt+D", "Alt+E", "Alt+H"}));
}

void TestAccessibility::menuEntries_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("entries");
    // "-": a separator.
    QTest::newRow("Datei") << "Datei"
                           << QStringList{"Probelauf …",
                                          "Konvertierung, fehlerhafte Zeilen auslassen …",
                                          "-",
                                          "Import zurücknehmen …",
                                          "Probelauf der Rücknahme …",
                                          "-",
                                          "Berichtsordner öffnen",
                                          "-",
                                          "Beenden"};
    QTest::newRow("Einstellungen")
        << "Einstellungen" << QStringList{"Verbindung einrichten …", "Verbindung prüfen"};
    QTest::newRow("Hilfe") << "Hilfe" << QStringList{"Handbuch", "Über MorvToOrb"};
}

void TestAccessibility::menuEntries()
{
    QFETCH(QString, menu);
    QFETCH(QStringList, entries);
    prepare({}, {});
    const auto program = open();
    QAccessibleInterface* bar = find(tree(program->mainWindow()), QAccessible::MenuBar);
    QVERIFY(bar);

    QStringList read;
    for (const Node& entry : entriesOf(bar, menu)) {
        QVERIFY(entry.role == QAccessible::MenuItem || entry.role == QAccessible::Separator);
        read << (entry.role == QAccessible::Separator ? QStringLiteral("-") : entry.name);
    }
    QCOMPARE(read, entries);

    // Each entry has a letter of its own for Alt access, and a description of what it does.
    QAccessibleInterface* popup =
        find(find(bar, QAccessible::MenuItem, menu), QAccessible::PopupMenu);
    QSet<QString> letters;
    for (QAccessibleInterface* entry : childrenOf(popup)) {
        if (entry->role() == QAccessible::Separator)
            continue;
        const QString letter = entry->text(QAccessible::Accelerator);
        QVERIFY2(!letter.isEmpty() && !letters.contains(letter),
                 qPrintable(entry->text(QAccessible::Name) + u' ' + letter));
        letters.insert(letter);
        QVERIFY(!entry->state().disabled);
    }
}

// A trial run, the undo and setting up the connect string, each offered and started as a
// screen reader's user starts them.
void TestAccessibility::entriesPressedThroughTheTree()
{
    prepare({AddressFields{QStringLiteral("1")}.line()}, {});
    const auto program = open();
    FrmMainMorv* window = program->mainWindow();
    QAccessibleInterface* bar = find(tree(window), QAccessible::MenuBar);
    const auto entry = [bar](const QString& menu, const QString& name) {
        return find(find(find(bar, QAccessible::MenuItem, menu), QAccessible::PopupMenu),
                    QAccessible::MenuItem, name);
    };

    press(entry(QStringLiteral("Datei"), QStringLiteral("Probelauf …")));
    QVERIFY(QTest::qWaitFor([window] { return !window->isRunActive(); }, 60000));
    QVERIFY(window->lastRunFolder().endsWith(QStringLiteral(" Probelauf")));
    QCOMPARE(database_->count(QStringLiteral("Adress")), 0);

    program->interaction->clear();
    press(entry(QStringLiteral("Datei"), QStringLiteral("Import zurücknehmen …")));
    QCOMPARE(program->interaction->messages.size(), 1);
    QCOMPARE(program->interaction->messages.first().buttons.first(),
             QStringLiteral("Zurücknehmen"));

    bool dialogShown = false;
    inNextDialog<QDialog>([&](QDialog* dialog) {
        dialogShown = dialog->windowTitle() == QLatin1String("Verbindung einrichten");
        dialog->reject();
    });
    press(entry(QStringLiteral("Einstellungen"), QStringLiteral("Verbindung einrichten …")));
    QVERIFY(QTest::qWaitFor([&] { return dialogShown; }, 10000));
}

void TestAccessibility::clientArea_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    // The caption beside it, which names it too; its value, where the test sets none itself.
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("value");
    const auto row = [](const char* control, QAccessible::Role role, const char* name,
                        const char* caption, const char* value) {
        QTest::newRow(control) << QString::fromLatin1(control) << int(role)
                               << QString::fromUtf8(name) << QString::fromUtf8(caption)
                               << QString::fromUtf8(value);
    };
    row("ComboMandant", QAccessible::ComboBox, "Mandant", "Mandant:", "3 – Werkstatt Nord");
    row("Paddr", QAccessible::EditableText, "Pfad zu DebiAddr", "Pfad zu DebiAddr:", "");
    row("Command1", QAccessible::Button, "Pfad zu DebiAddr wählen", "", "");
    row("Pfzg", QAccessible::EditableText, "Pfad zu DebiFzg", "Pfad zu DebiFzg:", "");
    row("Command2", QAccessible::Button, "Pfad zu DebiFzg wählen", "", "");
    row("CountA", QAccessible::EditableText, "Importierte Adressen", "Importierte Adressen:", "0");
    row("cmdConvert", QAccessible::Button, "Konvertierung starten", "", "");
    row("CountF", QAccessible::EditableText, "Importierte Fahrzeuge",
        "Importierte Fahrzeuge:", "0");
    row("List1", QAccessible::Tree, "Protokoll", "", "");
}

void TestAccessibility::clientArea()
{
    QFETCH(QString, control);
    QFETCH(int, role);
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, value);
    prepare({}, {});
    const auto program = open();
    FrmMainMorv* window = program->mainWindow();

    QWidget* widget = window->findChild<QWidget*>(control);
    QVERIFY(widget);
    QAccessibleInterface* node = tree(widget);
    QVERIFY(node);
    QCOMPARE(int(node->role()), role);
    // A combo box is named by what it shows where Qt speaks AT-SPI, by its own name elsewhere;
    // its caption names it on every system.
    if (role == int(QAccessible::ComboBox))
        QVERIFY2(node->text(QAccessible::Name) == name || node->text(QAccessible::Name) == value,
                 qPrintable(node->text(QAccessible::Name)));
    else
        QCOMPARE(node->text(QAccessible::Name), name);
    if (!value.isEmpty())
        QCOMPARE(node->text(QAccessible::Value), value);
    QStringList labelledBy;
    for (const auto& [other, relation] : node->relations(QAccessible::Label))
        labelledBy << other->text(QAccessible::Name);
    QCOMPARE(labelledBy, caption.isEmpty() ? QStringList() : QStringList{caption});
    // It stands in the window's tree, below the client area.
    QAccessibleInterface* area = tree(window->clientArea());
    QVERIFY(childrenOf(area).contains(node));
    QVERIFY(childrenOf(tree(window)).contains(area));
}

// The run of 10 addresses and 12 vehicles, 2 without an owner and 1 repeated: its final box, a
// real one, read through the tree and answered there.
void TestAccessibility::finalBox()
{
    prepare(addressLines(10), vehiclesWithTwoOwnersMissing());
    const auto program = open(std::make_unique<WidgetInteraction>());
    FrmMainMorv* window = program->mainWindow();
    const RecordingDesktop& opened = recordDesktop(window);

    QString text;
    QStringList buttons;
    QString title;
    inNextDialog<QMessageBox>([&](QMessageBox* box) {
        QAccessibleInterface* node = tree(box);
        title = node->text(QAccessible::Name);
        if (QAccessibleInterface* label = find(node, QAccessible::StaticText))
            text = label->text(QAccessible::Name);
        for (QAccessibleInterface* button : findAll(node, QAccessible::Button))
            buttons << button->text(QAccessible::Name);
        if (QAccessibleInterface* folder =
                find(node, QAccessible::Button, QStringLiteral("Berichtsordner öffnen")))
            press(folder);
        else
            box->reject();
    });

    QVERIFY(startAndWait(window));

    QCOMPARE(title, QStringLiteral("Info"));
    const QString folder = window->lastRunFolder();
    for (const QString& said : {QStringLiteral("Daten erfogreich importiert !"),
                                QStringLiteral("Fahrzeuge ohne Besitzer, nicht importiert: 2"),
                                QStringLiteral("Zeilen mit doppeltem Schlüssel: 1"),
                                QStringLiteral("Die doppelten und abgelehnten Zeilen: REJECTS.txt"),
                                QStringLiteral("Jede Zeile mit ihrem Ergebnis: MIGRATION.csv"),
                                QStringLiteral("Berichte: ") + QDir::toNativeSeparators(folder)})
        QVERIFY2(text.contains(said), qPrintable(text));
    buttons.sort();
    QCOMPARE(buttons, (QStringList{QStringLiteral("Berichtsordner öffnen"), QStringLiteral("OK")}));
    QCOMPARE(opened.opened, QStringList{folder});
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
