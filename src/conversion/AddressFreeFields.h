#pragma once

#include "RowContext.h"

namespace morv {

// The AddrFreiFelder row of one contact person, unless one exists for the address key and
// contact number.
void writeAddressFreeFields(qint32 addressKey, int contactNumber, qint32 exportKey,
                            const RowContext& context);

} // namespace morv
