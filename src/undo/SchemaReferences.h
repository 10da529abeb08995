#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace morv {

class DbConnection;

// A way a row of some table points at rows of a written table: a foreign key the schema
// declares, or a link column Orb names for what it links (…AddrId to an address,
// …FahrzeugID to a vehicle).
struct Reference {
    QString table;
    QStringList columns;
    QString target;
    QStringList targetColumns;
    bool declared = false;

    // "Rechnungen.RechAddrId", as a reason in the report.
    QString describe() const;
};

// What in the database points at the rows the conversion writes, read from its catalogue
// once per undo: every declared foreign key into one of the written tables, and every column
// of any table whose name ends in AddrId or FahrzeugID. Left out are the columns the undo
// reads in full anyway for every address and vehicle it considers (the owner columns of the
// written tables), and the keys of Adress and Fahrzeuge themselves.
class SchemaReferences {
public:
    static SchemaReferences read(DbConnection& connection);
    // From a catalogue already read: the columns of each table, and the declared foreign keys.
    static SchemaReferences fromCatalogue(const QHash<QString, QStringList>& tableColumns,
                                          const QList<Reference>& declared);

    const QList<Reference>& references() const { return references_; }
    // The written tables in an order that removes every referencing row before the row it
    // references.
    const QStringList& removalOrder() const { return removalOrder_; }
    // Per written table, the columns besides the usual ones that the undo must read of its
    // rows: those references point to, and those of references that start there.
    const QHash<QString, QStringList>& readColumns() const { return readColumns_; }
    // The tables besides the written ones whose rows point at them, to be kept from changing
    // while the undo decides and removes.
    const QStringList& referencingTables() const { return referencingTables_; }

private:
    QList<Reference> references_;
    QStringList removalOrder_;
    QHash<QString, QStringList> readColumns_;
    QStringList referencingTables_;
};

} // namespace morv
