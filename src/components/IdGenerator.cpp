#include "IdGenerator.h"

#include "DbConnection.h"
#include "Failure.h"
#include "FreeNumber.h"
#include "Statement.h"

#include <QRegularExpression>
#include <limits>

namespace morv {

namespace {
const QRegularExpression plainName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
}

QString IdGenerator::slotOf(const QString& table, const QString& keyColumn)
{
    return keyColumn.isEmpty() ? table : table + u'.' + keyColumn;
}

qint64 IdGenerator::nextNumber(DbConnection& connection, const QString& table,
                               const QString& keyColumn, bool& cacheable, KeyNumbers numbers)
{
    const QString column = keyColumn.isEmpty() ? QStringLiteral("RecordID") : keyColumn;
    // Names become part of the statement, so only plain identifiers are accepted; a name
    // once checked is not checked again.
    if ((!checkedNames_.contains(table) && !plainName.match(table).hasMatch()) ||
        (!checkedNames_.contains(column) && !plainName.match(column).hasMatch())) {
        throw Failure(
            FailureNumber::BadSource,
            QStringLiteral("Ungültiger Tabellen- oder Spaltenname: %1.%2").arg(table, column));
    }
    auto it = reserved_.find(slotOf(table, keyColumn));
    checkedNames_.insert(table);
    checkedNames_.insert(column);
    // Keys and record numbers alike: no other client adds a row between the MAX asked here
    // and the insert that uses its answer.
    const bool locked = connection.lockForWriting(table);
    cacheable = (keyColumn.isEmpty() || numbers == KeyNumbers::OnlyDrawn) && locked;
    if (cacheable && it != reserved_.end() && it->generation == connection.transactionGeneration())
        return it->next;
    const auto highestRow = connection.select(
        QStringLiteral("SELECT MAX([%1]) FROM [%2]").arg(column, table), QVariantList());
    Statement& q = *highestRow->statement;
    qint64 highest = 0;
    if (q.next() && !q.value(0).isNull()) {
        bool ok = false;
        highest = q.value(0).toLongLong(&ok);
        if (!ok) {
            q.finish();
            throw Failure(FailureNumber::Runtime,
                          QStringLiteral("%1.%2 enthält keine Zahl").arg(table, column));
        }
    }
    q.finish();
    return std::max<qint64>(highest, 0) + 1;
}

qint32 IdGenerator::newId(DbConnection& connection, const QString& table, const QString& keyColumn,
                          int, int)
{
    bool cacheable = false;
    const qint64 next = nextNumber(connection, table, keyColumn, cacheable);
    const QString column = keyColumn.isEmpty() ? QStringLiteral("RecordID") : keyColumn;
    if (next > std::numeric_limits<qint32>::max()) {
        // The highest number is at the top of the range; below it most numbers are usually
        // free. The search goes on from the number last found (still free if its row was
        // never stored), so filling a gap costs one step per number, not a walk from the
        // start.
        const QString searched = table + u'.' + column;
        const std::optional<qint32> free =
            freeNumber(connection, table, column, lastFreeNumber_.value(searched, 1));
        if (!free) {
            throw Failure(FailureNumber::IdRangeExhausted,
                          QStringLiteral("Keine freie Nummer mehr für %1").arg(searched));
        }
        lastFreeNumber_.insert(searched, *free);
        reserved_.remove(slotOf(table, keyColumn));
        return *free;
    }
    if (cacheable)
        reserved_.insert(table, Reserved{connection.transactionGeneration(), next + 1});
    else
        // A key given so lies at or above what the column's sets counted on.
        reserved_.remove(slotOf(table, keyColumn));
    return static_cast<qint32>(next);
}

std::optional<qint32> IdGenerator::newIds(DbConnection& connection, const QString& table,
                                          const QString& keyColumn, qint32 count,
                                          KeyNumbers numbers)
{
    Q_ASSERT(count > 0);
    bool cacheable = false;
    const qint64 next = nextNumber(connection, table, keyColumn, cacheable, numbers);
    const QString slot = slotOf(table, keyColumn);
    if (next + count - 1 > std::numeric_limits<qint32>::max()) {
        reserved_.remove(slot);
        return std::nullopt;
    }
    if (cacheable)
        reserved_.insert(slot, Reserved{connection.transactionGeneration(), next + count});
    else
        reserved_.remove(slot);
    return static_cast<qint32>(next);
}

QString IdGenerator::cleanPlate(const QString& plate) const
{
    QString out;
    out.reserve(plate.size());
    for (const QChar c : plate) {
        if (c.isLetterOrNumber())
            out.append(c.toUpper());
    }
    return out;
}

} // namespace morv
