#pragma once

#include <QList>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace morv {

// The main window's menu bar, above the client area: everything the batch converter does
// besides the conversion, each entry named for what it does, with a letter for Alt access as
// Windows users expect. The entries keep the names of the window's controls (mnu…), as the
// handlers that answer them do.
class WindowMenus {
public:
    explicit WindowMenus(QWidget* window);

    QMenuBar* bar = nullptr;
    QMenu* fileMenu = nullptr;
    QMenu* settingsMenu = nullptr;
    QMenu* helpMenu = nullptr;

    QAction* mnuProbelauf = nullptr;
    QAction* mnuAuslassen = nullptr;
    QAction* mnuRuecknahme = nullptr;
    QAction* mnuRuecknahmeProbelauf = nullptr;
    QAction* mnuBerichtsordner = nullptr;
    QAction* mnuBeenden = nullptr;
    QAction* mnuVerbindung = nullptr;
    QAction* mnuVerbindungPruefen = nullptr;
    QAction* mnuHandbuch = nullptr;
    QAction* mnuUeber = nullptr;

    // The entries that start a run: none while a run is active.
    QList<QAction*> runEntries() const;

private:
    void createFileMenu();
};

} // namespace morv
