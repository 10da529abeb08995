#pragma once

#include <QString>

namespace morv {

enum class MessageIcon { Information, Error };

// What a person at the program sees and hears besides the log: modal messages, the system
// beep, the wait cursor, and the moments in which the window handles its pending events.
// The engine talks only to this; the window, the batch converter and the tests implement it.
class UserInteraction {
public:
    virtual ~UserInteraction() = default;
    virtual void showMessage(const QString& title, const QString& text, MessageIcon icon) = 0;
    virtual void beep() = 0;
    virtual void setBusyCursor(bool busy) = 0;
    virtual void processPendingEvents() = 0;
};

} // namespace morv
