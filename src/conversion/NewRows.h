#pragma once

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

// The record numbers of a table drawn for a set's rows before they are made, handed out in the
// order the rows are made.
struct RecordNumbers {
    qint32 next = 0;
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
