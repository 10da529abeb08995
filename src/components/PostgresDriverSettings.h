#pragma once

#include <QString>

namespace morv {

// psqlODBC's rollback level (Protocol=7.4-N). At its default and at 2 the driver wraps every
// statement of a transaction in a savepoint of its own and releases it afterwards, which
// releases every savepoint set after it as well, the program's own for a line among them
// ("RELEASE SAVEPOINT … does not exist"). At 1 it rolls the whole transaction back when a
// statement fails, where the program undoes only the line to its savepoint. So the program
// asks for 0, the server's own behaviour, whatever a DSN or the stored string says.
inline constexpr const char* postgresRollbackLevel = "Protocol=7.4-0";

// True when the text names a psqlODBC driver ("Driver={PostgreSQL Unicode}" and the like).
bool namesPostgresDriver(const QString& odbcConnectString);
// True when the driver library is psqlODBC's (SQL_DRIVER_NAME, "psqlodbcw.so").
bool isPostgresDriverLibrary(const QString& driverName);
// The text with the rollback level the program needs in place of any it had.
QString withPostgresRollbackLevel(const QString& odbcConnectString);

} // namespace morv
