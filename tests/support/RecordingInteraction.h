#pragma once

#include "UserInteraction.h"

#include <QList>
#include <QString>
#include <QStringList>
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
        // The buttons of a message that offers a choice; empty for OK alone.
        QStringList buttons;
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
    // Answered by onChoice, or as a person who presses Enter does: the safe choice.
    int choose(const QString& title, const QString& text, MessageIcon icon,
               const QStringList& buttons, int safeChoice) override
    {
        messages.append({title, text, icon, QThread::currentThread(), buttons});
        const Message shown = messages.last();
        if (onMessage)
            onMessage(shown);
        return onChoice ? onChoice(shown) : safeChoice;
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
    // The button pressed in a message that offers a choice: its index.
    std::function<int(const Message&)> onChoice;
    QList<Message> messages;
    int beeps = 0;
    QList<bool> cursorStates;
    int eventRounds = 0;
    // What the user does while the program lets the window handle its events.
    std::function<void()> onEvents;
};

} // namespace morv::test
