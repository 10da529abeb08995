#include "WindowProgram.h"

#include "ConnectDialog.h"
#include "FrmMainMorv.h"
#include "MorvGlobal.h"

namespace morv {

namespace {

const QString setUpCaption = QStringLiteral("Verbindung einrichten …");

// The dialog of Einstellungen > Verbindung einrichten, where no window is yet: true when a
// connect string was stored.
bool setUpConnection(MorvGlobal& global)
{
    ConnectDialog dialog(global.interaction(), QString());
    return dialog.exec() == QDialog::Accepted && dialog.stored();
}

} // namespace

std::unique_ptr<FrmMainMorv> startWindowProgram(MorvGlobal& global)
{
    // The connection lives on a thread of its own, so that a run leaves the window free.
    global.useDatabaseThread();
    // What the batch converter prints beside its start-up messages, the window shows in them.
    global.setSettingHintsInMessages(true);
    // A person who has only the window sets the connection up from the start-up's message, and
    // the start-up begins again on what was stored.
    global.setSettingChoice(setUpCaption);
    for (;;) {
        std::unique_ptr<FrmMainMorv> window;
        // A window that cannot be loaded is a start-up failure like any other.
        if (global.main([&] {
                window = std::make_unique<FrmMainMorv>(global);
                window->show();
            }))
            return window;
        window.reset();
        if (!global.settingChosen() || !setUpConnection(global))
            return nullptr;
    }
}

} // namespace morv
