#pragma once

#include "StatementObserver.h"

#include <QString>
#include <condition_variable>
#include <mutex>

namespace morv::test {

// Holds the connection's thread just before the Nth statement that holds a text (square
// brackets left out), until the test lets it go: the run then stands at a known point, however fast
// the machine is. Released, it lets every statement pass; it may be released from any thread, also
// before the point is reached.
class HoldAtStatement : public StatementObserver {
public:
    HoldAtStatement(QString text, int nth) : text_(std::move(text)), nth_(nth) {}

    void beforeStatement(const QString& sql) override
    {
        std::unique_lock lock(mutex_);
        if (released_ || !QString(sql).remove(u'[').remove(u']').contains(text_) || ++seen_ != nth_)
            return;
        holding_ = true;
        changed_.wait(lock, [this] { return released_; });
        holding_ = false;
    }
    bool isHolding() const
    {
        const std::lock_guard lock(mutex_);
        return holding_;
    }
    void release()
    {
        {
            const std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }

private:
    const QString text_;
    const int nth_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int seen_ = 0;
    bool holding_ = false;
    bool released_ = false;
};

} // namespace morv::test
