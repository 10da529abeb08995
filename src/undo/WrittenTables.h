#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace morv {

// The nine tables the conversion writes, as the undo sees them, from the declarations of their
// rows: every row hangs on one address or one vehicle through its owner column. An owner link
// hangs on its vehicle and names its address as well.
struct WrittenTable {
    enum class Owner { Address, Vehicle };

    QString name;
    QString ownerColumn;
    Owner owner;
    // Further columns the undo reads: those that tell a row of the program's from another one,
    // and the name an address or vehicle is shown by.
    QStringList extras;

    bool isAddress() const { return name == QLatin1String("Adress"); }
    bool isVehicle() const { return name == QLatin1String("Fahrzeuge"); }
    bool isOwnerLink() const { return name == QLatin1String("Fahrzeuge_und_Personen"); }
};

// In the order their rows are removed when no foreign key says otherwise: what hangs on a row
// before the row, the owner link before the contact person it names.
const QList<WrittenTable>& writtenTables();
// By name, in any letter case; null for a table the conversion does not write.
const WrittenTable* writtenTable(const QString& name);
const WrittenTable& adressTable();
const WrittenTable& fahrzeugeTable();

// Whether a column of a table is one the undo reads every row of for the addresses and
// vehicles it considers: the owner columns, and the address of an owner link.
bool isCoveredColumn(const QString& table, const QString& column);

// The column of an owner link that names the address.
const QString& ownerLinkAddressColumn();

// The places of the extras in WrittenTable::extras, for reading them without a name.
enum class LinkExtra { Address, Company, Plate };
enum class ContactExtra { Number, FirstName, Surname };
enum class CompanyLinkExtra { Company };

} // namespace morv
