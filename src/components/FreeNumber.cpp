#include "FreeNumber.h"

#include "DbConnection.h"
#include "Failure.h"
#include "Statement.h"

#include <limits>

namespace morv {

namespace {

constexpr qint32 highest = std::numeric_limits<qint32>::max();

// One statement, plain SQL that every engine reads alike: one above the lowest stored
// number, from the given one on, whose successor is free. A stored number at the top has no
// successor in the range and is left out, so the addition cannot overflow.
const QString gapQuery =
    QStringLiteral("SELECT MIN(a.%1) + 1 FROM %2 a WHERE a.%1 >= ? AND a.%1 < 2147483647 "
                   "AND NOT EXISTS (SELECT 1 FROM %2 b WHERE b.%1 = a.%1 + 1)");
// The lowest positive number stored: when it is above 1, every number below it is free.
const QString lowestQuery = QStringLiteral("SELECT MIN(%1) FROM %2 WHERE %1 >= ?");

std::optional<qint64> askNumber(DbConnection& connection, const QString& sql, qint32 parameter,
                                const QString& table, const QString& column)
{
    const auto selection = connection.select(sql, {QVariant(parameter)});
    Statement& q = *selection->statement;
    std::optional<qint64> number;
    if (q.next() && !q.value(0).isNull()) {
        bool ok = false;
        number = q.value(0).toLongLong(&ok);
        if (!ok) {
            q.finish();
            throw Failure(FailureNumber::Runtime,
                          QStringLiteral("%1.%2 enthält keine Zahl").arg(table, column));
        }
    }
    q.finish();
    return number;
}

} // namespace

std::optional<qint32> freeNumber(DbConnection& connection, const QString& table,
                                 const QString& column, qint32 from)
{
    const QString gap = gapQuery.arg(column, table);
    std::optional<qint64> found;
    // From the number before: `from` itself is found when it is still free.
    if (from > 1)
        found = askNumber(connection, gap, from - 1, table, column);
    if (!found)
        found = askNumber(connection, gap, 0, table, column);
    if (!found) {
        // No stored number has a free successor: the stored positive numbers run without a
        // gap up to the top, and only the numbers below the lowest of them can be free.
        const std::optional<qint64> lowest =
            askNumber(connection, lowestQuery.arg(column, table), 1, table, column);
        if (!lowest || *lowest > 1)
            found = 1;
    }
    if (!found || *found < 1 || *found > highest)
        return std::nullopt;
    return qint32(*found);
}

} // namespace morv
