#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <optional>

namespace morv {

class DbConnection;

// Issues new keys and record numbers, and the cleaned form of a registration plate.
//
// Scheme: a new number is one above the highest number the column holds (MAX over the
// column's index: one seek, never a scan). RecordID is written by no one but this generator
// within a run's transaction, and inside a write transaction no one else can add rows to the
// table (the embedded database's write lock; on a server a lock on the table against other
// writers, taken with the first number of the transaction), so there its highest number is
// asked once per table and transaction and counted up from there. So is a key column that only
// this generator fills (the vehicles' keys), where its numbers are drawn in sets. Key columns
// that the program also fills with export keys, and every other case, ask on every call, so rows
// that Orb users add during a run are never collided with. The range ends at 2,147,483,647: once
// the highest number stands there, a number no row holds is searched for instead (FreeNumber); only
// a full range is a failure, never a wrap-around.
class IdGenerator {
public:
    // keyColumn empty: a new RecordID for the table. The two numbers are unused.
    qint32 newId(DbConnection& connection, const QString& table, const QString& keyColumn, int = 0,
                 int = 0);
    // Whether a key column's numbers come from this generator alone, every one drawn used.
    enum class KeyNumbers { AlsoGiven, OnlyDrawn };
    // The first of count numbers at once: the numbers count calls of newId give, each row
    // stored before the next call and no other row added meanwhile. None when they would run
    // past the end of the range; newId then knows what to do, one number at a time. A key
    // column whose numbers are OnlyDrawn is counted on in memory, as RecordID is; newId on it
    // asks again.
    std::optional<qint32> newIds(DbConnection& connection, const QString& table,
                                 const QString& keyColumn, qint32 count,
                                 KeyNumbers numbers = KeyNumbers::AlsoGiven);
    // Numbers counted on in memory are asked for again: after numbers were taken for rows
    // that were then not written.
    void forgetReserved() { reserved_.clear(); }
    // Upper case, letters and digits only: "hh-ab 123" gives "HHAB123".
    QString cleanPlate(const QString& plate) const;

private:
    // The next number and whether it may be counted on in memory.
    qint64 nextNumber(DbConnection& connection, const QString& table, const QString& keyColumn,
                      bool& cacheable, KeyNumbers numbers = KeyNumbers::AlsoGiven);
    // Where the next number of the column is counted: RecordID's by the table alone.
    static QString slotOf(const QString& table, const QString& keyColumn);

    struct Reserved {
        quint64 generation = 0;
        qint64 next = 0;
    };
    QHash<QString, Reserved> reserved_;
    // By "table.column": the free number found last, where the next search starts.
    QHash<QString, qint32> lastFreeNumber_;
    QSet<QString> checkedNames_;
};

} // namespace morv
