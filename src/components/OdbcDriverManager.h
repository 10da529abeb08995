#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

namespace morv {

// What the program asks of the ODBC driver manager itself, beside the connections Qt opens.

// The names of the drivers the driver manager knows (odbcinst.ini, or the registry on Windows).
QStringList installedOdbcDrivers();

// The file name of the driver behind an open connection (SQL_DRIVER_NAME), given Qt's handle
// of it; empty when it cannot be asked.
QString odbcDriverLibrary(const QVariant& connectionHandle);

// What the driver behind an open connection says of itself: its file (SQL_DRIVER_NAME), its
// version (SQL_DRIVER_VER) and the ODBC version it speaks (SQL_DRIVER_ODBC_VER); empty where
// it cannot be asked.
struct OdbcDriverInfo {
    QString file;
    QString version;
    QString odbcVersion;
};
OdbcDriverInfo odbcDriverInfo(const QVariant& connectionHandle);

// psqlODBC reads its own defaults once, when it is loaded, from its section of the driver list;
// Debian registers it with CommLog=1, and the driver falls back to that whenever its last
// connection closes, so each process leaves a psqlodbc_*.log in the temporary folder whatever
// the connect string says. Loaded once here with no driver list in view, it keeps its built-in
// defaults (no logs) for the life of the process; a DSN or the connect string still set what
// they set. Does nothing where no psqlODBC driver is registered, and on Windows.
// It points the driver list's variables elsewhere for that moment, and another thread that read
// the environment meanwhile could crash: a program calls it first thing in main, before any
// other thread runs (Qt's application object starts some), never later.
void loadPostgresDriverWithItsOwnDefaults();

} // namespace morv
