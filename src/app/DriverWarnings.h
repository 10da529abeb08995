#pragma once

namespace morv {

// Qt's ODBC driver writes a warning of its own, in English, for every statement a server
// refuses ("QODBCResult::exec: Unable to execute statement: …"): on a terminal it stands
// between the program's German lines, and it may echo what the driver said of the connect
// string. The failure's report already gives the reason, cleaned of the password; the driver's
// warnings are dropped. Every other message goes where it went before. For the programs' main
// functions only: a test keeps Qt Test's own handling of warnings.
void dropDriverWarnings();

} // namespace morv
