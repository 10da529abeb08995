#pragma once

#include <QString>
#include <QVariant>

namespace morv {

// The SQLSTATE of the last failure on an ODBC statement, given Qt's handle of it (a
// QSqlResult's handle), or an empty text. Qt's driver gives only the driver's own error number,
// which for PostgreSQL's driver is the same for every failure; the SQLSTATE tells a deadlock
// from a lock wait that timed out and from everything else.
QString odbcSqlState(const QVariant& statementHandle);

} // namespace morv
