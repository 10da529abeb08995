#pragma once

#include "StoredRows.h"
#include "UndoHost.h"

#include <QHash>
#include <QList>
#include <QSet>

namespace morv {

class DbConnection;
class SchemaReferences;

// The vehicles or addresses of one set of an undo, with every row that hangs on them: which
// rows are the program's own and still as it wrote them, what else points at them, what goes
// and what stays, and the statements that remove what goes.
//
// The rule: a vehicle goes with its owner link, odometer reading and free-field row, an address
// with its contact persons, free-field rows, company link and bank placeholder, each all or
// nothing. A row of the program's is one whose marker it wrote; it counts as untouched while
// ChangeBy is still the program's and ChangeDate still the time of its CreateDate, within the
// second that the two readings of the clock may lie apart. A vehicle or address
// stays whole when any of its rows was changed, or when any other row points at it: a row of
// the same tables that is not the program's (a bank connection or free-field row that existed
// before, a contact person added in Orb, another owner's link, a link to another company), a
// row of any other table through a declared foreign key or a column named …AddrId or
// …FahrzeugID. A vehicle that stays keeps its address, as its owner link still points there.
// Rows that were only kept by the conversion (existing before it) are never removed, as their
// marker is not the program's.
//
// Rows go fastest in the order the conversion wrote them: an undo takes the vehicles in the
// order of their keys first, then the addresses in the order of their record numbers.
class UndoSet {
public:
    UndoSet(DbConnection& connection, const StoredRows& rows, const SchemaReferences& schema,
            qint32 companyId);

    // A page of Fahrzeuge rows: those with a vehicle marker whose owner link names the company
    // are considered.
    void takeVehicles(const QList<StoredRow>& fahrzeuge);
    // A page of Adress rows: those with an address marker and a link to the company are
    // considered.
    void takeAddresses(const QList<StoredRow>& adress);
    // Decides what goes: reads what else points at the rows that would go.
    void decide();
    // Removes the rows of what goes, in the order the foreign keys need.
    void remove();

    // Every vehicle or address considered, in key order.
    QList<UndoResult> results() const;

private:
    struct Unit {
        UndoResult::Kind kind;
        qint64 key = 0;
        QString marker;
        QString exportKey;
        QString name;
        // The address a vehicle's owner link names.
        qint64 address = 0;
        QStringList reasons;
        bool kept() const { return !reasons.isEmpty(); }
    };
    struct Member {
        StoredRow row;
        int unit;
    };
    // Something that keeps its targets as long as its source stays: a source of -1 stays
    // whatever happens (a row of someone else's).
    struct Hit {
        int source;
        QList<int> targets;
        QString reason;
    };

    int addUnit(Unit unit);
    // The rows that hang on the vehicles and addresses taken: a unit's own, or a hit that
    // keeps it.
    void takeVehicleRows(const QList<qint64>& considered, const QList<StoredRow>& links);
    void takeAddressRows(const QList<qint64>& keys, const QList<StoredRow>& links);
    // The owner links that still name an address taken.
    void holdByOwnerLinks(const QList<qint64>& keys);
    void addMember(const StoredRow& row, int unit);
    void addHit(int source, QList<int> targets, const QString& reason);
    void checkReferences();
    bool keep(int unit, const QString& reason);
    void deleteRows(const WrittenTable& table, const QList<qint64>& keys, qint64 expected);

    DbConnection& connection_;
    const StoredRows& rows_;
    const SchemaReferences& schema_;
    qint32 companyId_;
    QList<Unit> units_;
    QList<Member> members_;
    QList<Hit> hits_;
    QHash<qint64, int> unitOfKey_;
    QHash<RowIdentity, int> memberUnits_;
};

} // namespace morv
