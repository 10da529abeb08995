#pragma once

#include "RowKind.h"

#include <QStringList>

namespace morv {

class Clock;

// What the rows of an imported address line are made of.
struct AddressRowSource {
    const QStringList& fields;
    qint32 addressKey; // the key the address is written under
    qint32 exportKey;
    QString marker; // the address marker of the export key
    qint32 companyId;
    const Clock& clock;
    qint16 contact = 1; // the contact person a free-field row belongs to

    // The address marker is made of the export key: its digits (no more than the field has)
    // between two slashes.
    static QList<int> markerFields() { return {0}; }
    static constexpr qsizetype markerExtraLength = 2;
};

// The kinds of rows an imported address writes, in the order a line writes them: the address,
// its first contact person, the free-field row of each contact person, the second contact
// person when field 11 holds a name, the company link and the bank placeholder.
const RowKind<AddressRowSource>& adressRow();
const RowKind<AddressRowSource>& firstContactRow();
const RowKind<AddressRowSource>& secondContactRow();
const RowKind<AddressRowSource>& addressFreeFieldsRow();
const RowKind<AddressRowSource>& companyLinkRow();
const RowKind<AddressRowSource>& bankPlaceholderRow();

// Field 9 as AdrePlz takes it.
QString postcode(const QString& field);
// Whether the line names a second contact person.
bool hasSecondContact(const QStringList& fields);

} // namespace morv
