#include "ConsoleInteraction.h"

#include <QString>

namespace morv {

void ConsoleInteraction::showMessage(const QString& title, const QString& text, MessageIcon)
{
    if (beforeMessage_)
        beforeMessage_();
    const QByteArray line = (title + QStringLiteral(": ") + text).toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), err_);
    std::fflush(err_);
}

} // namespace morv
