#include "OrbTables.h"

#include "ConnectString.h"
#include "DbConnection.h"
#include "DriverWarnings.h"
#include "Failure.h"
#include "NumberedColumns.h"

namespace morv {

QStringList orbTablesOfARun()
{
    return {QStringLiteral("Company"),
            QStringLiteral("Staff"),
            QStringLiteral("Adress"),
            QStringLiteral("Ansprechpartner"),
            QStringLiteral("AddrFreiFelder"),
            QStringLiteral("AddrToComp"),
            QStringLiteral("Banks"),
            QStringLiteral("Fahrzeuge"),
            QStringLiteral("Fahrzeuge_und_Personen"),
            QStringLiteral("Kilometerstand"),
            QStringLiteral("Fahr_Freifelder")};
}

void checkOrbTables(DbConnection& connection)
{
    // Where the driver cannot list a table's columns, its message is the only reason given.
    const qint64 driverMark = driverMessagesMark();
    QStringList missing;
    for (const QString& table : orbTablesOfARun()) {
        // The catalogue is asked, which reads and changes nothing; the columns are kept for
        // the run.
        try {
            connection.tableColumns(table);
        } catch (const Failure&) {
            missing.append(table);
        }
    }
    if (missing.isEmpty())
        return;
    const QString reasons =
        withoutSecrets(driverMessagesNote(takeDriverMessages(driverMark)), connection.secrets());
    throw Failure(FailureNumber::QueryRejected,
                  (missing.size() == 1 ? QStringLiteral("%1 ist keine Orb-Datenbank: es fehlt die "
                                                        "Tabelle %2")
                                       : QStringLiteral("%1 ist keine Orb-Datenbank: es fehlen die "
                                                        "Tabellen %2"))
                          .arg(connection.target(), missing.join(QStringLiteral(", "))) +
                      reasons);
}

void checkOrbDatabase(DbConnection& connection)
{
    checkOrbTables(connection);
    checkColumnsNumberedByProgram(connection);
}

} // namespace morv
