#pragma once

#include <QString>

namespace morv {

enum class ExportKind { Addresses, Vehicles };

// What an export field means, in the words a person at the program reads in a message about
// it: "Name" for field 6 of DebiAddr. Empty for a field no step reads.
QString exportFieldMeaning(ExportKind kind, int field);

} // namespace morv
