#include "BatchConverter.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("morvtoorb-batch"));
    return morv::runBatchConverter(QCoreApplication::arguments(),
                                   QCoreApplication::applicationDirPath());
}
