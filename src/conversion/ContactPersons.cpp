#include "ContactPersons.h"

#include "AddressFreeFields.h"
#include "DbConnection.h"
#include "NewRows.h"

#include <algorithm>

namespace morv {

namespace {
// Opened only to reach the table; the new row is added whatever it holds.
const QString tableText = QStringLiteral("SELECT TOP 1 * FROM Ansprechpartner");
const QString greetingHerr = QStringLiteral("Sehr geehrter Herr ");
const QString greetingFrau = QStringLiteral("Sehr geehrte Frau ");
const QString greetingNeutral = QStringLiteral("Sehr geehrte Damen und Herren");

void writeContactPerson(const RowKind<AddressRowSource>& kind, const AddressRowSource& row,
                        qint16 contact, const RowContext& context)
{
    addRow(*context.connection.openRecordset(tableText, 2, 0, 3), kind, row, context);
    AddressRowSource freeFields = row;
    freeFields.contact = contact;
    writeAddressFreeFields(freeFields, context);
}
} // namespace

QString letterGreeting(const QString& salutation, const QString& surname)
{
    const QString head = salutation.left(4).toUpper();
    if (head == QLatin1String("HERR"))
        return greetingHerr + surname;
    if (head == QLatin1String("FRAU"))
        return greetingFrau + surname;
    return greetingNeutral;
}

qsizetype longestGreetingHead()
{
    return std::max({greetingHerr.size(), greetingFrau.size(), greetingNeutral.size()});
}

void writeContactPersons(const AddressRowSource& row, const RowContext& context)
{
    writeContactPerson(firstContactRow(), row, 1, context);
    if (hasSecondContact(row.fields))
        writeContactPerson(secondContactRow(), row, 2, context);
}

} // namespace morv
