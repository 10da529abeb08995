#pragma once

#include "StoredRows.h"
#include "UndoHost.h"

#include <QHash>
#include <QList>
#include <QSet>

namespace morv {

class DbConnection;
class SchemaReferences;

// The addresses and vehicles of one set of an undo, with every row that hangs on them: which
// rows are the program's own and still as it wrote them, what else points at them, what goes
// and what stays, and the statements that remove what goes.
//
// The rule: an address goes with its contact persons, free-field rows, company link and bank
// placeholder, a vehicle with its owner link, odometer reading and free-field row, and an
// address with the vehicles of the company linked to it, all or nothing. A row of the program's
// is one whose marker it wrote; it counts as untouched while ChangeBy is still the program's
// and ChangeDate still its CreateDate. Everything stays when any of its rows was changed, or
// when any other row points at it: a row of the same tables that is not the program's (a bank
// connection or free-field row that existed before, a contact person added in Orb, another
// owner's link), a row of any other table through a declared foreign key or a column named
// …AddrId or …FahrzeugID, or the owner link of a vehicle that stays. Rows that were only kept
// by the conversion (existing before it) are never removed, as their marker is not the
// program's.
class UndoSet {
public:
    UndoSet(DbConnection& connection, const StoredRows& rows, const SchemaReferences& schema,
            qint32 companyId);

    // The Adress rows of addresses linked to the company: those with an address marker are
    // considered, with their vehicles whose owner link names the company.
    void takeAddresses(const QList<StoredRow>& adress);
    // Vehicles with a vehicle marker whose owner link names the company and whose owner is not
    // considered by the address side (an address of another company's import).
    void takeVehicles(const QList<StoredRow>& fahrzeuge);
    // Decides what goes: reads what else points at the rows that would go.
    void decide();
    // Removes the rows of what goes, in the order the foreign keys need.
    void remove();

    // Every address and vehicle considered, each address before its vehicles.
    QList<UndoResult> results() const;

private:
    struct Unit {
        UndoResult::Kind kind;
        qint64 key = 0;
        QString marker;
        QString exportKey;
        QString name;
        // The address of a vehicle; an address's own key.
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
    void addMember(const StoredRow& row, int unit);
    void addHit(int source, QList<int> targets, const QString& reason);
    void takeVehicleRows(const QList<StoredRow>& links);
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
    QHash<qint64, int> addressUnits_;
    QHash<qint64, int> vehicleUnits_;
    QHash<QString, int> memberUnits_;
};

} // namespace morv
