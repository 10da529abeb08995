#include "AddressRecord.h"

#include "NewRows.h"

namespace morv {

void writeAddressRecord(DbRecordset& keyLookup, const AddressRowSource& row,
                        const RowContext& context)
{
    addRow(keyLookup, adressRow(), row, context);
}

} // namespace morv
