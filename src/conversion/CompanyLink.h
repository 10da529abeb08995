#pragma once

#include "RowContext.h"

namespace morv {

// Links the address to the selected company, unless that link exists.
void writeCompanyLink(qint32 companyId, qint32 addressKey, qint32 exportKey,
                      const RowContext& context);

} // namespace morv
