#pragma once

#include <QString>
#include <optional>

namespace morv {

class DbConnection;

// A positive 32-bit number that no row of the table holds in the column, for when one above
// the highest would leave the range: one stored number at 2,147,483,647 must not use up a
// range in which almost every number is free. The search goes upwards from `from` and takes
// the lowest gap it finds; when there is none above it, the whole range is searched. Empty
// when every number is taken. The names must be plain identifiers.
std::optional<qint32> freeNumber(DbConnection& connection, const QString& table,
                                 const QString& column, qint32 from = 1);

} // namespace morv
