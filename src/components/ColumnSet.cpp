/*
 * Builds two hashes from the names once, so that lookups never walk the list.
 */
#include "ColumnSet.h"

namespace morv {

ColumnSet::ColumnSet(QStringList names) : names_(std::move(names))
{
    for (int i = 0; i < names_.size(); ++i) {
        exact_.insert(names_.at(i), i);
        // A later insert replaces an earlier one: with "Id" at 0 and "ID" at 2, looking up "id"
        // gives 2.
        folded_.insert(names_.at(i).toCaseFolded(), i);
    }
}

int ColumnSet::indexOf(const QString& name) const
{
    const auto exact = exact_.constFind(name);
    if (exact != exact_.constEnd())
        return exact.value();
    return folded_.value(name.toCaseFolded(), -1);
}

} // namespace morv
