#pragma once

#include "ConnectSettingHints.h"

#include <QString>
#include <cstdio>
#include <memory>

namespace morv {

class DbConnection;

// Stores the connect string read from the stream (one line) where the programs read it: on a
// terminal after the prompt "Connectstring: ", without echo. A string whose server or
// database name the programs could not cut out is refused and nothing is stored. The
// settings file is written readable by its owner only. Returns the exit status.
int storeConnectString(std::FILE* in, std::FILE* err);

// Prints the server and database names as the window's connection line shows them and, for a
// server, the ODBC connect string the programs hand to the driver manager; never the password.
// Then opens the connection as the programs would and says whether it reached an Orb database
// and how many companies that has, or on err why not. Returns the exit status.
int showConnection(std::FILE* out, std::FILE* err);

// The Orb database a connect string names, opened as the programs open it but changing
// nothing; null when that fails, after the reason on err.
std::unique_ptr<DbConnection> openOrbDatabase(const QString& connectString, std::FILE* err);

// Warns on err when the settings file holds a password and others may read it.
void warnIfPasswordReadable(std::FILE* err);

// After a start-up that failed, on err: connectSettingHints(), one line each.
void explainConnectSetting(std::FILE* err);

// The stored connect string for a command that needs one; where none is stored, empty, after
// saying so on err with the hints.
QString connectStringForCommand(std::FILE* err);

} // namespace morv
