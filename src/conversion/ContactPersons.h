#pragma once

#include "AddressRows.h"
#include "RowContext.h"

#include <QStringList>

namespace morv {

// "Sehr geehrter Herr …", "Sehr geehrte Frau …" or "Sehr geehrte Damen und Herren", from the
// salutation (field 4) and the surname (field 6).
QString letterGreeting(const QString& salutation, const QString& surname);
// The most characters a greeting has beside the surname.
qsizetype longestGreetingHead();

// The first contact person with its free-field row, and the second one with its own when
// field 11 holds a name.
void writeContactPersons(const AddressRowSource& row, const RowContext& context);

} // namespace morv
