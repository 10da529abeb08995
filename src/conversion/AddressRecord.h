#pragma once

#include "RowContext.h"

#include <QStringList>

namespace morv {

class DbRecordset;

// The Adress row of an address line: search term and postal location, added through the
// key lookup's recordset.
void writeAddressRecord(DbRecordset& keyLookup, const QStringList& fields, qint32 addressKey,
                        qint32 exportKey, const RowContext& context);
// Field 9 as AdrePlz takes it.
QString postcode(const QString& field);

} // namespace morv
