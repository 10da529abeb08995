#include "BatchConverter.h"
#include "QtTranslation.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("morvtoorb-batch"));
    morv::installQtTranslation(app);
    return morv::runBatchConverter(QCoreApplication::arguments(),
                                   QCoreApplication::applicationDirPath());
}
