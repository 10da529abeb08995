#pragma once

#include "Clock.h"
#include "DbConnection.h"
#include "DbField.h"
#include "DbFields.h"
#include "DbRecordset.h"
#include "IdGenerator.h"
#include "RowContext.h"
#include "RowKind.h"
#include "SetStatements.h"

namespace morv {

// Adds one row of the kind through the recordset, the values set in the declared order, the
// record number drawn where its column comes.
template <typename Source>
void addRow(DbRecordset& row, const RowKind<Source>& kind, const Source& source,
            const RowContext& context)
{
    DbFields& f = row.fields();
    row.addNew();
    for (const ColumnValue<Source>& column : kind.columns) {
        DbField& field = f[column.name];
        field.setValue(column.isRecordId() ? int32Value(context.ids.newId(
                                                 context.connection, kind.table, QString(), 0, 0))
                                           : column.value(source));
    }
    row.update();
}

// Adds one row of the kind through the recordset of the lookup, unless the lookup finds a row:
// a row found keeps all its values.
template <typename Source>
void addRowUnlessFound(const QString& lookupText, const RowKind<Source>& kind, const Source& source,
                       const RowContext& context)
{
    const auto lookup = context.connection.openRecordset(lookupText, 2, 0, 3);
    if (lookup->isEof())
        addRow(*lookup, kind, source, context);
}

// The record numbers of a table drawn for a set's rows before they are made, handed out in the
// order the rows are made.
struct RecordNumbers {
    qint32 next = 0;
};

// The record numbers of count rows of the table, in one request; none asked for no rows. False
// when the numbers would run past the end of their range.
inline bool drawRecordNumbers(const RowContext& context, const QString& table, qint32 count,
                              RecordNumbers& numbers)
{
    if (count == 0)
        return true;
    const std::optional<qint32> first =
        context.ids.newIds(context.connection, table, QString(), count);
    if (!first)
        return false;
    numbers.next = *first;
    return true;
}

// The clock read once for a set: its rows are stamped in the same second.
class SetClock : public Clock {
public:
    explicit SetClock(const Clock& clock) : now_(clock.now()) {}
    QDateTime now() const override { return now_; }

private:
    QDateTime now_;
};

// Adds the values of one row of the kind to the set's rows of its table.
template <typename Source>
void appendRow(RowInserts& rows, const RowKind<Source>& kind, const Source& source,
               RecordNumbers& numbers)
{
    QVariantList& values = rows.values();
    for (const ColumnValue<Source>& column : kind.columns)
        values.append(column.isRecordId() ? int32Value(numbers.next++) : column.value(source));
}

} // namespace morv
