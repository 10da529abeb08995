#pragma once

#include "SqlDialect.h"

#include <QString>

namespace morv {

class Failure;

// Marks a failure of the database with what it did beyond its statement and whether it lost
// out to another client over locks, from the engine's own codes: the native error number
// (SQL Server's) and the SQLSTATE (PostgreSQL's).
//   SQL Server 1205: chosen as a deadlock's victim; the server has rolled the whole transaction
//     back. 1222: a lock waited for in vain; only the statement failed.
//   PostgreSQL 40P01 (deadlock), 55P03 (lock not available); on PostgreSQL every failure leaves
//     the transaction aborted until it is rolled back to a savepoint.
// A database file another writer holds (the embedded engine's "database is locked") is no such
// conflict: the run ends there as it always has.
void classifyDatabaseFailure(Failure& failure, SqlDialect dialect, bool embedded,
                             const QString& nativeCode, const QString& sqlState);

} // namespace morv
