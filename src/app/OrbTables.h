#pragma once

#include <QStringList>

namespace morv {

class DbConnection;

// The Orb tables a run reads and writes, in the order the run meets them.
QStringList orbTablesOfARun();

// At start-up, before the connection changes anything: a database without the tables a run
// needs is no Orb database, and is refused with the tables it lacks, so that no run starts on
// it and nothing of it is changed. Throws a Failure naming them.
void checkOrbTables(DbConnection& connection);

// Everything a connection must find before a run may start on it: the tables, and keys and
// record numbers the program numbers itself. Throws a Failure that says what is wrong.
void checkOrbDatabase(DbConnection& connection);

} // namespace morv
