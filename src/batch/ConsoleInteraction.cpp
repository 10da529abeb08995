#include "ConsoleInteraction.h"

#include "ConsoleText.h"
#include "StopSignals.h"

#include <QString>

namespace morv {

void ConsoleInteraction::showMessage(const QString& title, const QString& text, MessageIcon)
{
    if (beforeMessage_)
        beforeMessage_();
    printLine(err_, title + QStringLiteral(": ") + text);
}

void ConsoleInteraction::processPendingEvents()
{
    StopSignals::throwIfRequested();
}

} // namespace morv
