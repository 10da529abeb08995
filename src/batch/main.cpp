#include "BatchConverter.h"
#include "DriverWarnings.h"
#include "QtTranslation.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("morvtoorb-batch"));
    morv::installQtTranslation(app);
    morv::keepDriverMessages();
    return morv::runBatchConverter(QCoreApplication::arguments(),
                                   QCoreApplication::applicationDirPath());
}
