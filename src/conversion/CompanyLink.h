#pragma once

#include "AddressRows.h"
#include "RowContext.h"

namespace morv {

// Links the address to the selected company, unless that link exists.
void writeCompanyLink(const AddressRowSource& row, const RowContext& context);

} // namespace morv
