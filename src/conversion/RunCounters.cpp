/*
 * Keeps both counts as numbers and routes each change through set, which stores the count before
 * handing the host its text.
 */
#include "RunCounters.h"

#include "NumberForms.h"

namespace morv {

void RunCounters::reset()
{
    set(Counter::Addresses, 0);
    set(Counter::Vehicles, 0);
}

void RunCounters::add(Counter counter, qint64 delta)
{
    set(counter, count(counter) + delta);
}

void RunCounters::set(Counter counter, qint64 count)
{
    (counter == Counter::Addresses ? addresses_ : vehicles_) = count;
    host_.setCounterText(counter, plainDecimal(count));
}

} // namespace morv
