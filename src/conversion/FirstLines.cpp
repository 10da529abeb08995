#include "FirstLines.h"

#include <limits>

namespace morv {

namespace {

constexpr qsizetype firstCapacity = 1024;

// Export keys come in runs of neighbours; mixed, they spread over the whole table.
quint64 mixed(quint64 key)
{
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdULL;
    key ^= key >> 33;
    key *= 0xc4ceb9fe1a85ec53ULL;
    key ^= key >> 33;
    return key;
}

} // namespace

qsizetype FirstLines::slotOf(quint64 key) const
{
    const qsizetype mask = qsizetype(keys_.size()) - 1;
    qsizetype slot = qsizetype(mixed(key)) & mask;
    while (lines_[size_t(slot)] != 0 && keys_[size_t(slot)] != key)
        slot = (slot + 1) & mask;
    return slot;
}

qint64 FirstLines::noteOrFind(quint64 key, qint64 line)
{
    // Filled at most to two thirds, so a search ends soon at a free slot.
    if ((used_ + 1) * 3 > qsizetype(keys_.size()) * 2)
        grow();
    const size_t slot = size_t(slotOf(key));
    if (lines_[slot] != 0)
        return lines_[slot];
    // A line beyond what a slot holds is not noted; no export comes near it.
    if (line <= 0 || line > std::numeric_limits<quint32>::max())
        return 0;
    keys_[slot] = key;
    lines_[slot] = quint32(line);
    ++used_;
    return 0;
}

void FirstLines::grow()
{
    std::vector<quint64> keys;
    std::vector<quint32> lines;
    keys.swap(keys_);
    lines.swap(lines_);
    const size_t capacity = keys.empty() ? size_t(firstCapacity) : keys.size() * 2;
    keys_.assign(capacity, 0);
    lines_.assign(capacity, 0);
    for (size_t i = 0; i < keys.size(); ++i) {
        if (lines[i] == 0)
            continue;
        const size_t slot = size_t(slotOf(keys[i]));
        keys_[slot] = keys[i];
        lines_[slot] = lines[i];
    }
}

void FirstLines::clear()
{
    std::vector<quint64>().swap(keys_);
    std::vector<quint32>().swap(lines_);
    used_ = 0;
}

} // namespace morv
