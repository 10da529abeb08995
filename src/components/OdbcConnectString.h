#pragma once

#include <QString>
#include <QStringList>

namespace morv {

// What the program hands to ODBC for a stored connect string.
struct OdbcConnectString {
    QString text;
    // Seconds a sign-in may take; 0 for the driver's default.
    int loginTimeoutSeconds = 0;
    // Every password value of the stored string and of the text, for cleaning messages.
    QStringList secrets;
};

// An ADO string for one of the SQL Server providers becomes one for the best SQL Server driver
// the driver manager knows; a string naming psqlODBC gets the rollback level the program's
// savepoints need; anything else goes as stored. Throws a Failure (NoConnection) naming the
// drivers looked for when an ADO string finds no SQL Server driver.
OdbcConnectString odbcConnectStringFor(const QString& stored);

} // namespace morv
