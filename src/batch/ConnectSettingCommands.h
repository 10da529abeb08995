#pragma once

#include "ConnectSettingHints.h"

#include <QString>
#include <cstdio>

namespace morv {

// Stores the connect string read from the stream (one line) where the programs read it: on a
// terminal after the prompt "Connectstring: ", without echo. A string whose server or
// database name the programs could not cut out is refused and nothing is stored. The
// settings file is written readable by its owner only. Returns the exit status.
int storeConnectString(std::FILE* in, std::FILE* err);

// Prints the server and database names as the window's connection line shows them and, for a
// server, the ODBC connect string the programs hand to the driver manager; never the password.
// Returns the exit status.
int showConnection(std::FILE* out, std::FILE* err);

// Warns on err when the settings file holds a password and others may read it.
void warnIfPasswordReadable(std::FILE* err);

// After a start-up that failed, on err: connectSettingHints(), one line each.
void explainConnectSetting(std::FILE* err);

} // namespace morv
