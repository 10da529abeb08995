#pragma once

#include "AddressRows.h"
#include "RowContext.h"

namespace morv {

class DbRecordset;

// The Adress row of an address line: search term and postal location, added through the
// key lookup's recordset.
void writeAddressRecord(DbRecordset& keyLookup, const AddressRowSource& row,
                        const RowContext& context);

} // namespace morv
