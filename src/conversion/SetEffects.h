#pragma once

#include "UserInteraction.h"

#include <QString>
#include <vector>

namespace morv {

class ConversionHost;

// The log lines and beeps of the lines of one set, kept until the set is stored: a set that
// fails is done again line by line, and only then may anyone see what its lines said.
// Lines are numbered from 0 within the set and add their effects in line order.
class SetEffects {
public:
    void log(qsizetype line, const QString& text);
    void beep(qsizetype line);
    // Shows the effects of the given line, those of the lines before it having been shown.
    void show(qsizetype line, ConversionHost& host);
    void clear();

private:
    struct Effect {
        qsizetype line;
        QString text; // empty: a beep
        bool beep;
    };
    std::vector<Effect> effects_;
    size_t shown_ = 0;
};

// The user interaction of one line of a set: its beeps are kept with the line's effects,
// everything else goes to the interaction itself.
class SetLineInteraction : public UserInteraction {
public:
    SetLineInteraction(UserInteraction& interaction, SetEffects& effects, qsizetype line)
        : interaction_(interaction), effects_(effects), line_(line)
    {
    }
    void showMessage(const QString& title, const QString& text, MessageIcon icon) override
    {
        interaction_.showMessage(title, text, icon);
    }
    void beep() override { effects_.beep(line_); }
    void setBusyCursor(bool busy) override { interaction_.setBusyCursor(busy); }
    void processPendingEvents() override { interaction_.processPendingEvents(); }

private:
    UserInteraction& interaction_;
    SetEffects& effects_;
    qsizetype line_;
};

} // namespace morv
