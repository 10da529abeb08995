#pragma once

#include "UserInteraction.h"

#include <cstdio>
#include <functional>

namespace morv {

// The batch converter's side of what a person would see: every message box becomes the line
// "Title: text" on stderr. There is no cursor and no event loop to serve; where the window
// would answer its events, a stop asked for (Ctrl+C) ends the run or the undo.
class ConsoleInteraction : public UserInteraction {
public:
    explicit ConsoleInteraction(std::FILE* err = stderr) : err_(err) {}
    void showMessage(const QString& title, const QString& text, MessageIcon icon) override;
    void beep() override {}
    void setBusyCursor(bool) override {}
    void processPendingEvents() override;
    // Runs before each message, so a progress line can make room.
    void setBeforeMessage(std::function<void()> hook) { beforeMessage_ = std::move(hook); }

private:
    std::FILE* err_;
    std::function<void()> beforeMessage_;
};

} // namespace morv
