#pragma once

#include <QtGlobal>
#include <limits>
#include <vector>

namespace morv {

// The first line under which each key of one export file was met. A run may meet millions of
// keys, so it is kept lean: a key and a line number a slot, open addressing, no node per key.
template <typename Key> class FirstLines {
public:
    // The line first noted under key; a key not met before is noted under line, and the
    // answer is 0. Lines start at 1.
    qint64 noteOrFind(Key key, qint64 line)
    {
        // Filled at most to two thirds, so a search ends soon at a free slot.
        if ((used_ + 1) * 3 > keys_.size() * 2)
            grow();
        const size_t slot = slotOf(key);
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

    // Notes key under line, whatever line it was noted under before.
    void note(Key key, qint64 line)
    {
        if (line <= 0 || line > std::numeric_limits<quint32>::max())
            return;
        if ((used_ + 1) * 3 > keys_.size() * 2)
            grow();
        const size_t slot = slotOf(key);
        if (lines_[slot] == 0)
            ++used_;
        keys_[slot] = key;
        lines_[slot] = quint32(line);
    }

    void clear()
    {
        std::vector<Key>().swap(keys_);
        std::vector<quint32>().swap(lines_);
        used_ = 0;
    }

private:
    // Export keys come in runs of neighbours; mixed, they spread over the whole table.
    static quint64 mixed(quint64 key)
    {
        key ^= key >> 33;
        key *= 0xff51afd7ed558ccdULL;
        key ^= key >> 33;
        key *= 0xc4ceb9fe1a85ec53ULL;
        key ^= key >> 33;
        return key;
    }

    size_t slotOf(Key key) const
    {
        const size_t mask = keys_.size() - 1;
        size_t slot = size_t(mixed(quint64(key))) & mask;
        while (lines_[slot] != 0 && keys_[slot] != key)
            slot = (slot + 1) & mask;
        return slot;
    }

    void grow()
    {
        std::vector<Key> keys;
        std::vector<quint32> lines;
        keys.swap(keys_);
        lines.swap(lines_);
        const size_t capacity = keys.empty() ? size_t(1024) : keys.size() * 2;
        keys_.assign(capacity, Key());
        lines_.assign(capacity, 0);
        for (size_t i = 0; i < keys.size(); ++i) {
            if (lines[i] == 0)
                continue;
            const size_t slot = slotOf(keys[i]);
            keys_[slot] = keys[i];
            lines_[slot] = lines[i];
        }
    }

    std::vector<Key> keys_;
    std::vector<quint32> lines_; // 0: the slot is free
    size_t used_ = 0;
};

} // namespace morv
