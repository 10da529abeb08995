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

} // namespace morv
