#include "DriverWarnings.h"

#include <QString>
#include <QtGlobal>

namespace morv {

namespace {

QtMessageHandler previousHandler = nullptr;

void withoutDriverWarnings(QtMsgType type, const QMessageLogContext& context,
                           const QString& message)
{
    if (message.startsWith(QLatin1String("QODBC")))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

void dropDriverWarnings()
{
    previousHandler = qInstallMessageHandler(withoutDriverWarnings);
}

} // namespace morv
