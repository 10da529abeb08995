#pragma once

#include "ConversionHost.h"

namespace morv {

// The run's counts of imported addresses and vehicles. The run counts in numbers; the front
// end shows each count as its counter's text whenever it changes.
class RunCounters {
public:
    explicit RunCounters(ConversionHost& host) : host_(host) {}

    // Both counts back to 0, addresses first.
    void reset();
    void add(Counter counter, qint64 delta);
    void set(Counter counter, qint64 count);
    qint64 count(Counter counter) const
    {
        return counter == Counter::Addresses ? addresses_ : vehicles_;
    }

private:
    ConversionHost& host_;
    qint64 addresses_ = 0;
    qint64 vehicles_ = 0;
};

} // namespace morv
