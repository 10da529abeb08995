/*
 * Queues the log lines and beeps of a set in line order and replays them to the host, a cursor
 * marking how far it has got.
 */
#include "SetEffects.h"

#include "ConversionHost.h"

namespace morv {

void SetEffects::log(qsizetype line, const QString& text)
{
    Q_ASSERT(effects_.empty() || effects_.back().line <= line);
    effects_.push_back(Effect{line, text, false});
}

void SetEffects::beep(qsizetype line)
{
    Q_ASSERT(effects_.empty() || effects_.back().line <= line);
    effects_.push_back(Effect{line, QString(), true});
}

void SetEffects::show(qsizetype line, ConversionHost& host)
{
    while (shown_ < effects_.size() && effects_[shown_].line <= line) {
        const Effect& effect = effects_[shown_++];
        if (effect.beep)
            host.interaction().beep();
        else
            host.writeLog(effect.text);
    }
}

void SetEffects::clear()
{
    effects_.clear();
    // The cursor is an index into the list just emptied, so both must go back together.
    shown_ = 0;
}

} // namespace morv
