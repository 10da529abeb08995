#pragma once

#include "UserInteraction.h"

#include <QList>
#include <QString>
#include <functional>

namespace morv {

// What an export line shows (log lines and beeps) while it may still have to run again: held
// back, then shown once in its order when the line ends, or dropped when it runs again, so a
// line that is run twice is seen once. Everything else goes straight through.
class HeldLineOutput : public UserInteraction {
public:
    HeldLineOutput(UserInteraction& interaction, std::function<void(const QString&)> writeLog);

    void writeLog(const QString& text);
    // From now on the line's output waits for show() or drop().
    void hold() { holding_ = true; }
    // Shows what was held, in its order, and stops holding.
    void show();
    // Forgets what was held and stops holding.
    void drop();

    void showMessage(const QString& title, const QString& text, MessageIcon icon) override;
    void beep() override;
    void setBusyCursor(bool busy) override;
    void processPendingEvents() override;

private:
    UserInteraction& interaction_;
    std::function<void(const QString&)> writeLog_;
    bool holding_ = false;
    // A null text stands for a beep.
    QList<QString> held_;
};

} // namespace morv
