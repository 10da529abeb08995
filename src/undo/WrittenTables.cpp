#include "WrittenTables.h"

#include "AddressRows.h"
#include "VehicleRows.h"

namespace morv {

namespace {
using Owner = WrittenTable::Owner;
using Meaning = ColumnMeaning;

// A table as its row declaration has it: the column the rows hang on by, and the extras'
// columns, by what they tell.
template <typename Source>
WrittenTable tableOf(const RowKind<Source>& kind, Owner owner, const QList<Meaning>& extras = {})
{
    WrittenTable table{kind.table, kind.columnMeaning(Meaning::Owner), owner, {}};
    for (const Meaning meaning : extras)
        table.extras.append(kind.columnMeaning(meaning));
    return table;
}

WrittenTable tableOf(const RowKind<AddressRowSource>& kind, const QList<Meaning>& extras = {})
{
    return tableOf(kind, Owner::Address, extras);
}

WrittenTable tableOf(const RowKind<VehicleRowSource>& kind, const QList<Meaning>& extras = {})
{
    return tableOf(kind, Owner::Vehicle, extras);
}

QList<WrittenTable> makeTables()
{
    // The extras in the order of LinkExtra, CompanyLinkExtra and ContactExtra.
    return {
        tableOf(vehicleFreeFieldsRow()),
        tableOf(odometerReadingRow()),
        tableOf(vehiclePersonLinkRow(), {Meaning::Address, Meaning::Company, Meaning::Plate}),
        tableOf(vehicleRow()),
        tableOf(addressFreeFieldsRow()),
        tableOf(bankPlaceholderRow()),
        tableOf(companyLinkRow(), {Meaning::Company}),
        tableOf(firstContactRow(), {Meaning::ContactNumber, Meaning::FirstName, Meaning::Surname}),
        tableOf(adressRow()),
    };
}
} // namespace

const QList<WrittenTable>& writtenTables()
{
    static const QList<WrittenTable> tables = makeTables();
    return tables;
}

const WrittenTable* writtenTable(const QString& name)
{
    for (const WrittenTable& table : writtenTables()) {
        if (table.name.compare(name, Qt::CaseInsensitive) == 0)
            return &table;
    }
    return nullptr;
}

const QString& ownerLinkAddressColumn()
{
    return writtenTable(vehiclePersonLinkRow().table)->extras.at(int(LinkExtra::Address));
}

const WrittenTable& adressTable()
{
    return *writtenTable(adressRow().table);
}

const WrittenTable& fahrzeugeTable()
{
    return *writtenTable(vehicleRow().table);
}

bool isCoveredColumn(const QString& table, const QString& column)
{
    const WrittenTable* written = writtenTable(table);
    if (!written)
        return false;
    if (written->ownerColumn.compare(column, Qt::CaseInsensitive) == 0)
        return true;
    return written->isOwnerLink() &&
           column.compare(ownerLinkAddressColumn(), Qt::CaseInsensitive) == 0;
}

} // namespace morv
