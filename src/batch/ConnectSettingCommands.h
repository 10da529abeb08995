#pragma once

#include <QString>
#include <cstdio>

namespace morv {

// Stores the connect string read from the stream (one line) where the programs read it. The
// settings file is written readable by its owner only. Returns the exit status.
int storeConnectString(std::FILE* in, std::FILE* err);

// Prints the server and database names as the window's connection line shows them, never
// the password. Returns the exit status.
int showConnection(std::FILE* out, std::FILE* err);

// Warns on err when the settings file holds a password and others may read it.
void warnIfPasswordReadable(std::FILE* err);

} // namespace morv
