#pragma once

#include "UserInteraction.h"

namespace morv {

class RunRelay;

// What a run on the database thread shows of itself besides the log: beeps and the busy
// cursor go with its output, messages wait for the window's thread, where the person answers
// them in the window's own interaction.
class RelayInteraction : public UserInteraction {
public:
    RelayInteraction(UserInteraction& window, RunRelay& relay) : window_(window), relay_(relay) {}

    void showMessage(const QString& title, const QString& text, MessageIcon icon) override;
    int choose(const QString& title, const QString& text, MessageIcon icon,
               const QStringList& buttons, int safeChoice) override;
    void beep() override;
    void setBusyCursor(bool busy) override;
    // The window's thread handles its own events; here the run only learns whether the window
    // is going.
    void processPendingEvents() override;

private:
    UserInteraction& window_;
    RunRelay& relay_;
};

} // namespace morv
