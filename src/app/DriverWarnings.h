#pragma once

#include <QStringList>

namespace morv {

// Qt's ODBC driver writes messages of its own, in English ("QODBC…"). The one for every
// statement a server refuses ("QODBCResult::exec: Unable to execute statement: …") says again
// what the failure's report says: it is dropped. Every other driver message may be the only
// word on what went wrong (a table whose columns the driver cannot list, so that a database is
// "keine Orb-Datenbank"): it is kept for the error report, cleaned of the password there, and
// never written to the terminal, where it could echo what the driver said of the connect
// string. Every other message goes where it went before. For the programs' main functions; a
// test keeps Qt Test's own handling of messages unless it asks for this one.
void keepDriverMessages();

// Where the messages kept on this thread stand now.
qint64 driverMessagesMark();
// The messages kept on this thread since the mark, in their order, taken out of the keeping.
QStringList takeDriverMessages(qint64 since);
// Every message kept, taken out of the keeping.
QStringList takeAllDriverMessages();
// The messages as a failure's description takes them after its own text:
// " (Treiber: first; second)", or nothing for none.
QString driverMessagesNote(QStringList messages);

} // namespace morv
