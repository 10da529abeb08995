/*
 * Stands between the conversion of a line and the real log and beeper. While holding_ is set,
 * texts and beeps queue in one list, which keeps their order; show() replays it and drop() empties
 * it. Both end the holding, so hold() is needed again before the next line.
 */
#include "HeldLineOutput.h"

#include <utility>

namespace morv {

HeldLineOutput::HeldLineOutput(UserInteraction& interaction,
                               std::function<void(const QString&)> writeLog)
    : interaction_(interaction), writeLog_(std::move(writeLog))
{
}

void HeldLineOutput::writeLog(const QString& text)
{
    // A null text would be replayed as a beep, so it is held as an empty one.
    if (holding_)
        held_.append(text.isNull() ? QStringLiteral("") : text);
    else
        writeLog_(text);
}

void HeldLineOutput::beep()
{
    if (holding_)
        held_.append(QString());
    else
        interaction_.beep();
}

void HeldLineOutput::show()
{
    holding_ = false;
    const QList<QString> held = std::exchange(held_, {});
    for (const QString& item : held) {
        if (item.isNull())
            interaction_.beep();
        else
            writeLog_(item);
    }
}

void HeldLineOutput::drop()
{
    holding_ = false;
    held_.clear();
}

void HeldLineOutput::showMessage(const QString& title, const QString& text, MessageIcon icon)
{
    interaction_.showMessage(title, text, icon);
}

void HeldLineOutput::setBusyCursor(bool busy)
{
    interaction_.setBusyCursor(busy);
}

void HeldLineOutput::processPendingEvents()
{
    interaction_.processPendingEvents();
}

} // namespace morv
