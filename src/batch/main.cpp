#include "BatchConverter.h"
#include "DriverWarnings.h"
#include "OdbcDriverManager.h"
#include "QtTranslation.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    // While this is the only thread: it changes the environment for a moment.
    morv::loadPostgresDriverWithItsOwnDefaults();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("morvtoorb-batch"));
    morv::installQtTranslation(app);
    morv::keepDriverMessages();
    return morv::runBatchConverter(QCoreApplication::arguments(),
                                   QCoreApplication::applicationDirPath());
}
