#pragma once

#include "SqlDialect.h"
#include "WrittenTables.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariantList>
#include <memory>
#include <optional>

namespace morv {

class DbConnection;

// Tells one row of a written table from every other row of it that the undo reads: owner,
// record number and marker. The conversion gives every row it writes a number of its own.
struct RowIdentity {
    const WrittenTable* table = nullptr;
    qint64 owner = 0;
    qint64 recordId = 0;
    bool hasRecordId = false;
    size_t marker = 0;

    friend bool operator==(const RowIdentity& a, const RowIdentity& b)
    {
        return a.table == b.table && a.owner == b.owner && a.recordId == b.recordId &&
               a.hasRecordId == b.hasRecordId && a.marker == b.marker;
    }
    friend size_t qHash(const RowIdentity& id, size_t seed = 0)
    {
        return qHashMulti(seed, id.table, id.owner, id.recordId, id.marker);
    }
};

// Holds for a row whose ChangeDate lies within a second of its CreateDate, compared where the
// dates are kept, in their own type. The conversion reads the clock for each of the two, so a
// server that keeps milliseconds holds two moments a little apart, and a reading either side
// of a full second is a second apart where only seconds are kept; a person's edit in Orb
// stamps a later time (and its own ChangeBy).
QString stampsAsWrittenCondition(SqlDialect dialect);

// One row of a written table as the undo reads it: its owner column, RecordID, CreateBy,
// ChangeBy, whether ChangeDate is still the time of its CreateDate, then the table's extras and
// the columns foreign keys of the schema point to.
struct StoredRow {
    enum Column { OwnerKey, RecordId, CreateBy, ChangeBy, SameDates, Extras };

    const WrittenTable* table = nullptr;
    std::shared_ptr<const QStringList> columns;
    QVariantList values;
    // The owner column and CreateBy, as they are asked for again and again.
    qint64 ownerKey = 0;
    QString createBy;

    qint64 owner() const { return ownerKey; }
    const QString& marker() const { return createBy; }
    // Orb stamps ChangeBy and ChangeDate anew whenever a person edits a row; the conversion
    // writes its own name into ChangeBy and the time of CreateDate into ChangeDate (read
    // again from the clock: see stampsAsWrittenCondition).
    bool stillAsWritten() const;
    // A column by name, in any letter case; null when it was not read.
    QVariant value(const QString& column) const;
    // One of the table's extras by its place.
    template <typename Extra> const QVariant& extra(Extra place) const
    {
        return values.at(Extras + int(place));
    }
    RowIdentity identity() const;
};

// Reads the rows of the written tables by the keys they hang on, the statements shaped for
// the parameters a database takes.
class StoredRows {
public:
    // moreColumns: per written table, further columns to read of its rows, as the database's
    // catalogue spells them.
    StoredRows(DbConnection& connection, const QHash<QString, QStringList>& moreColumns);

    // Every row of the table whose column holds one of the values; a column of the catalogue
    // comes quoted (DbConnection::quotedName).
    QList<StoredRow> withValues(const WrittenTable& table, const QString& column,
                                const QVariantList& values) const;
    QList<StoredRow> withKeys(const WrittenTable& table, const QString& column,
                              const QList<qint64>& keys) const;
    // Every company link of the addresses, whatever its company. Orb's index on the links leads
    // with the company: the companies that have links are walked along it, so that no set
    // reads the whole table.
    QList<StoredRow> linksOf(const QList<qint64>& addressKeys) const;
    // Where a page of rows in order ends: the last row's order column and owner key.
    struct PageEnd {
        qint64 order = 0;
        qint64 owner = 0;
    };
    // Up to count rows of the table in the order of a whole-number column, then of the owner
    // key among rows that share a value, from the row after `after` on (none: from the first).
    // Rows where the column is NULL are not among them.
    QList<StoredRow> inOrderAfter(const WrittenTable& table, const QString& orderColumn,
                                  const std::optional<PageEnd>& after, int count) const;

private:
    QString selectList(const WrittenTable& table) const;
    StoredRow rowFrom(const WrittenTable& table, const class Statement& statement) const;

    DbConnection& connection_;
    QHash<const WrittenTable*, std::shared_ptr<const QStringList>> columns_;
    QHash<const WrittenTable*, QString> selectLists_;
};

} // namespace morv
