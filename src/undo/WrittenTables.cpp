#include "WrittenTables.h"

namespace morv {

namespace {
using Owner = WrittenTable::Owner;

QList<WrittenTable> makeTables()
{
    return {
        {QStringLiteral("Fahr_Freifelder"), QStringLiteral("FaffFahrzeugID"), Owner::Vehicle, {}},
        {QStringLiteral("Kilometerstand"), QStringLiteral("KmstFahrzeugID"), Owner::Vehicle, {}},
        {QStringLiteral("Fahrzeuge_und_Personen"),
         QStringLiteral("FaPeFahrzeugID"),
         Owner::Vehicle,
         {QString::fromLatin1(ownerLinkAddressColumn), QStringLiteral("FaPeStaffCompanyId"),
          QStringLiteral("FaPeKennzeichen")}},
        {QStringLiteral("Fahrzeuge"), QStringLiteral("FahrFahrzeugID"), Owner::Vehicle, {}},
        {QStringLiteral("AddrFreiFelder"), QStringLiteral("AdffAddrId"), Owner::Address, {}},
        {QStringLiteral("Banks"), QStringLiteral("BankAddrID"), Owner::Address, {}},
        {QStringLiteral("AddrToComp"),
         QStringLiteral("AdtCAdreAddrId"),
         Owner::Address,
         {QStringLiteral("AdtCCompId")}},
        {QStringLiteral("Ansprechpartner"),
         QStringLiteral("AnspAddrId"),
         Owner::Address,
         {QStringLiteral("AnspContactID"), QStringLiteral("AnspVorname"),
          QStringLiteral("AnspName")}},
        {QStringLiteral("Adress"), QStringLiteral("AdreAddrId"), Owner::Address, {}},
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

const WrittenTable& adressTable()
{
    return *writtenTable(QStringLiteral("Adress"));
}

const WrittenTable& fahrzeugeTable()
{
    return *writtenTable(QStringLiteral("Fahrzeuge"));
}

bool isCoveredColumn(const QString& table, const QString& column)
{
    const WrittenTable* written = writtenTable(table);
    if (!written)
        return false;
    if (written->ownerColumn.compare(column, Qt::CaseInsensitive) == 0)
        return true;
    return written->isOwnerLink() &&
           column.compare(QLatin1String(ownerLinkAddressColumn), Qt::CaseInsensitive) == 0;
}

} // namespace morv
