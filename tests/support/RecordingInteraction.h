#pragma once

#include "UserInteraction.h"

#include <QList>
#include <QString>
#include <QThread>
#include <functional>

namespace morv::test {

// Keeps what a person at the program would have seen and heard.
class RecordingInteraction : public UserInteraction {
public:
    struct Message {
        QString title;
        QString text;
        MessageIcon icon;
        // Where it was shown: a message box belongs on the thread of the window.
        QThread* thread = nullptr;
    };

    void showMessage(const QString& title, const QString& text, MessageIcon icon) override
    {
        messages.append({title, text, icon, QThread::currentThread()});
        // While the message stands, as a person reads it.
        if (onMessage) {
            const Message shown = messages.last();
            onMessage(shown);
        }
    }
    void beep() override { ++beeps; }
    void setBusyCursor(bool busy) override { cursorStates.append(busy); }
    void processPendingEvents() override
    {
        ++eventRounds;
        if (onEvents)
            onEvents();
    }

    void clear()
    {
        messages.clear();
        beeps = 0;
        cursorStates.clear();
        eventRounds = 0;
    }

    std::function<void(const Message&)> onMessage;
    QList<Message> messages;
    int beeps = 0;
    QList<bool> cursorStates;
    int eventRounds = 0;
    // What the user does while the program lets the window handle its events.
    std::function<void()> onEvents;
};

} // namespace morv::test
