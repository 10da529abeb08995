#pragma once

#include "RowContext.h"

namespace morv {

// The placeholder bank connection "keine Bankverbindung" of an address that has no bank row.
void writeBankPlaceholder(qint32 addressKey, qint32 exportKey, const RowContext& context);
QString bankPlaceholderName();

} // namespace morv
