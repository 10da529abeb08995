#include "WindowProgram.h"

#include "FrmMainMorv.h"
#include "MorvGlobal.h"

namespace morv {

std::unique_ptr<FrmMainMorv> startWindowProgram(MorvGlobal& global)
{
    std::unique_ptr<FrmMainMorv> window;
    // The connection lives on a thread of its own, so that a run leaves the window free.
    global.useDatabaseThread();
    // What the batch converter prints beside its start-up messages, the window shows in them.
    global.setSettingHintsInMessages(true);
    // A window that cannot be loaded is a start-up failure like any other.
    if (!global.main([&] {
            window = std::make_unique<FrmMainMorv>(global);
            window->show();
        }))
        window.reset();
    return window;
}

} // namespace morv
