#pragma once

#include <QString>
#include <QStringList>

namespace morv {

enum class MessageIcon { Information, Error, Question };

// What a person at the program sees and hears besides the log: modal messages, the system
// beep, the wait cursor, and the moments in which the window handles its pending events.
// The engine talks only to this; the window, the batch converter and the tests implement it.
class UserInteraction {
public:
    virtual ~UserInteraction() = default;
    virtual void showMessage(const QString& title, const QString& text, MessageIcon icon) = 0;
    // A message with buttons of its own, in the order given; the answer is the index of the one
    // pressed. The button at safeChoice is the default, and the answer when the box is closed
    // without a choice. Where no such box can be shown, the message alone, answered so.
    virtual int choose(const QString& title, const QString& text, MessageIcon icon,
                       const QStringList& buttons, int safeChoice)
    {
        Q_UNUSED(buttons)
        showMessage(title, text, icon);
        return safeChoice;
    }
    virtual void beep() = 0;
    virtual void setBusyCursor(bool busy) = 0;
    virtual void processPendingEvents() = 0;
};

} // namespace morv
