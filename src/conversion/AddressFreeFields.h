#pragma once

#include "AddressRows.h"
#include "RowContext.h"

namespace morv {

// The AddrFreiFelder row of one contact person (row.contact), unless one exists for the
// address key and contact number.
void writeAddressFreeFields(const AddressRowSource& row, const RowContext& context);

} // namespace morv
