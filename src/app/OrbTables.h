#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace morv {

class DbConnection;

// A table a run reads or writes, with the columns it reads or sets.
struct RunTable {
    enum class Use { Read, AddressPass, VehiclePass };
    QString name;
    QStringList columns;
    Use use;

    bool written() const { return use != Use::Read; }
};

// The eleven Orb tables a run reads and writes, in the order the run meets them; the written
// ones with the columns their rows' declarations set.
const QList<RunTable>& runTables();
// The run's table of that name in any case (the catalogue of PostgreSQL keeps lower case);
// null for another.
const RunTable* runTable(const QString& name);

// At start-up, before the connection changes anything: a database without the tables a run
// needs is no Orb database, and is refused with the tables it lacks, so that no run starts on
// it and nothing of it is changed. Throws a Failure naming them.
void checkOrbTables(DbConnection& connection);

// Everything a connection must find before a run may start on it: the tables, and keys and
// record numbers the program numbers itself. Throws a Failure that says what is wrong.
void checkOrbDatabase(DbConnection& connection);

} // namespace morv
