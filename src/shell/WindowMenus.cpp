#include "WindowMenus.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace morv {

namespace {

QAction* entry(QMenu* menu, const char* name, const QString& text, const QString& tip)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    // What the entry does, in the status tip and for a screen reader beside its name.
    action->setStatusTip(tip);
    action->setToolTip(tip);
    return action;
}

} // namespace

WindowMenus::WindowMenus(QWidget* window) : bar(new QMenuBar(window))
{
    bar->setObjectName(QStringLiteral("menuBar"));
    bar->setAccessibleName(QStringLiteral("Menüleiste"));
    createFileMenu();

    settingsMenu = bar->addMenu(QStringLiteral("&Einstellungen"));
    settingsMenu->setObjectName(QStringLiteral("settingsMenu"));
    mnuVerbindung = entry(settingsMenu, "mnuVerbindung", QStringLiteral("&Verbindung einrichten …"),
                          QStringLiteral("Den Connectstring der Orb-Datenbank speichern, wie "
                                         "morvtoorb-batch --store-connect-string es tut"));
    mnuVerbindungPruefen =
        entry(settingsMenu, "mnuVerbindungPruefen", QStringLiteral("Verbindung &prüfen"),
              QStringLiteral("Vor dem ersten Lauf: ob die Orb-Datenbank die Konvertierung "
                             "aufnimmt, wie morvtoorb-batch --check es sagt; ändert nichts"));

    helpMenu = bar->addMenu(QStringLiteral("&Hilfe"));
    helpMenu->setObjectName(QStringLiteral("helpMenu"));
    mnuHandbuch = entry(helpMenu, "mnuHandbuch", QStringLiteral("&Handbuch"),
                        QStringLiteral("Das Handbuch HANDBUCH.md öffnen"));
    mnuHandbuch->setShortcut(QKeySequence::HelpContents);
    mnuUeber = entry(helpMenu, "mnuUeber", QStringLiteral("Über &MorvToOrb"),
                     QStringLiteral("Version, Datenbank und wo die Einstellung steht"));
}

void WindowMenus::createFileMenu()
{
    fileMenu = bar->addMenu(QStringLiteral("&Datei"));
    fileMenu->setObjectName(QStringLiteral("fileMenu"));
    mnuProbelauf = entry(fileMenu, "mnuProbelauf", QStringLiteral("&Probelauf …"),
                         QStringLiteral("Die ganze Konvertierung mit Protokoll und Berichten, "
                                        "ohne etwas zu speichern"));
    mnuAuslassen = entry(fileMenu, "mnuAuslassen",
                         QStringLiteral("&Konvertierung, fehlerhafte Zeilen auslassen …"),
                         QStringLiteral("Die Konvertierung, die jede Zeile, die nicht in ihre "
                                        "Spalten passt, mit ihrem Grund in REJECTS.txt stellt "
                                        "und weitermacht"));
    fileMenu->addSeparator();
    mnuRuecknahme = entry(fileMenu, "mnuRuecknahme", QStringLiteral("Import &zurücknehmen …"),
                          QStringLiteral("Entfernen, was die Konvertierung für den Mandanten "
                                         "importiert hat und seither niemand geändert hat"));
    mnuRuecknahmeProbelauf =
        entry(fileMenu, "mnuRuecknahmeProbelauf", QStringLiteral("Probelauf der &Rücknahme …"),
              QStringLiteral("Zeigen, was die Rücknahme entfernen würde, ohne etwas zu ändern"));
    fileMenu->addSeparator();
    mnuBerichtsordner =
        entry(fileMenu, "mnuBerichtsordner", QStringLiteral("Berichts&ordner öffnen"),
              QStringLiteral("Den Ordner mit den Berichten des letzten Laufs "
                             "öffnen"));
    fileMenu->addSeparator();
    mnuBeenden = entry(fileMenu, "mnuBeenden", QStringLiteral("&Beenden"),
                       QStringLiteral("Das Programm beenden"));
}

QList<QAction*> WindowMenus::runEntries() const
{
    return {mnuProbelauf, mnuAuslassen, mnuRuecknahme, mnuRuecknahmeProbelauf,
            mnuVerbindungPruefen};
}

} // namespace morv
