#pragma once

namespace morv {

class DbConnection;

// The program numbers some columns itself: the address key, the vehicle key and RecordID of
// every table it writes. On a server where one of them is an identity or serial column, the
// server would refuse the program's numbers or give its own; such a database is not one to
// convert into. Throws a Failure naming every such table and column; on the embedded database
// there is nothing to check.
void checkColumnsNumberedByProgram(DbConnection& connection);

} // namespace morv
