#pragma once

#include "AddressRows.h"
#include "RowContext.h"

namespace morv {

// The placeholder bank connection "keine Bankverbindung" of an address that has no bank row.
void writeBankPlaceholder(const AddressRowSource& row, const RowContext& context);
QString bankPlaceholderName();

} // namespace morv
