#pragma once

#include "UserInteraction.h"

#include <QElapsedTimer>

namespace morv {

// Messages, beep, wait cursor and event handling on the desktop.
class WidgetInteraction : public UserInteraction {
public:
    void showMessage(const QString& title, const QString& text, MessageIcon icon) override;
    int choose(const QString& title, const QString& text, MessageIcon icon,
               const QStringList& buttons, int safeChoice) override;
    void beep() override;
    void setBusyCursor(bool busy) override;
    void processPendingEvents() override;

    static constexpr int eventIntervalMs = 40;

private:
    bool busy_ = false;
    QElapsedTimer sinceEvents_;
};

} // namespace morv
