#pragma once

#include "WrittenTables.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariantList>
#include <memory>
#include <optional>

namespace morv {

class DbConnection;

// One row of a written table as the undo reads it: its owner column, RecordID, the four
// stamps, then the table's extras and the columns foreign keys of the schema point to.
struct StoredRow {
    enum Column { OwnerKey, RecordId, CreateBy, ChangeBy, CreateDate, ChangeDate, Extras };

    const WrittenTable* table = nullptr;
    std::shared_ptr<const QStringList> columns;
    QVariantList values;

    qint64 owner() const { return values.at(OwnerKey).toLongLong(); }
    QString marker() const { return values.at(CreateBy).toString(); }
    bool stillAsWritten() const;
    // A column by name, in any letter case; null when it was not read.
    QVariant value(const QString& column) const;
    // Tells this row from every other row of its table that the undo reads.
    QString identity() const;
};

// Reads the rows of the written tables by the keys they hang on, the statements shaped for
// the parameters a database takes.
class StoredRows {
public:
    // moreColumns: per written table, further columns to read of its rows.
    StoredRows(DbConnection& connection, const QHash<QString, QStringList>& moreColumns);

    // Every row of the table whose column holds one of the values.
    QList<StoredRow> withValues(const WrittenTable& table, const QString& column,
                                const QVariantList& values) const;
    QList<StoredRow> withKeys(const WrittenTable& table, const QString& column,
                              const QList<qint64>& keys) const;
    // Up to count vehicles in key order, from the key after `after` on (none: from the first).
    QList<StoredRow> vehiclesAfter(const std::optional<qint64>& after, int count) const;
    // The address keys of up to count links of the company, in key order, after `after`;
    // full tells whether count links were read, so that more may follow.
    QList<qint64> linkedAddressesAfter(qint32 companyId, const std::optional<qint64>& after,
                                       int count, bool& full) const;

private:
    QString columnList(const WrittenTable& table) const;
    StoredRow rowFrom(const WrittenTable& table, const class Statement& statement) const;

    DbConnection& connection_;
    QHash<const WrittenTable*, std::shared_ptr<const QStringList>> columns_;
};

} // namespace morv
