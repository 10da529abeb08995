#include "RelayInteraction.h"

#include "RunRelay.h"

namespace morv {

void RelayInteraction::showMessage(const QString& title, const QString& text, MessageIcon icon)
{
    relay_.ask([&] { window_.showMessage(title, text, icon); });
}

int RelayInteraction::choose(const QString& title, const QString& text, MessageIcon icon,
                             const QStringList& buttons, int safeChoice)
{
    int choice = safeChoice;
    relay_.ask([&] { choice = window_.choose(title, text, icon, buttons, safeChoice); });
    return choice;
}

void RelayInteraction::beep()
{
    relay_.beep();
}

void RelayInteraction::setBusyCursor(bool busy)
{
    relay_.setBusyCursor(busy);
}

void RelayInteraction::processPendingEvents()
{
    relay_.throwIfClosed();
}

} // namespace morv
