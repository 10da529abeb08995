#include "Clock.h"
#include "DriverWarnings.h"
#include "FrmMainMorv.h"
#include "MorvGlobal.h"
#include "OdbcDriverManager.h"
#include "QtTranslation.h"
#include "WidgetInteraction.h"
#include "WindowProgram.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // While this is the only thread: it changes the environment for a moment.
    morv::loadPostgresDriverWithItsOwnDefaults();
    QApplication application(argc, argv);
    morv::installQtTranslation(application);
    morv::keepDriverMessages();
    morv::MorvGlobal global(std::make_unique<morv::WidgetInteraction>(),
                            std::make_unique<morv::SystemClock>(),
                            QCoreApplication::applicationDirPath());
    const std::unique_ptr<morv::FrmMainMorv> window = morv::startWindowProgram(global);
    if (!window)
        return 1;
    return application.exec();
}
