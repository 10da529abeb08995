#pragma once

#include <QtGlobal>
#include <vector>

namespace morv {

// The first line under which each key of one export file was met. A run may meet millions of
// keys, so it is kept lean: twelve bytes a slot, open addressing, no node per key.
class FirstLines {
public:
    // The line first noted under key; a key not met before is noted under line, and the
    // answer is 0. Lines start at 1.
    qint64 noteOrFind(quint64 key, qint64 line);
    void clear();

private:
    qsizetype slotOf(quint64 key) const;
    void grow();

    std::vector<quint64> keys_;
    std::vector<quint32> lines_; // 0: the slot is free
    qsizetype used_ = 0;
};

} // namespace morv
