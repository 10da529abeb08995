#include "OrbTables.h"

#include "AddressRows.h"
#include "ConnectString.h"
#include "DbConnection.h"
#include "DriverWarnings.h"
#include "Failure.h"
#include "NumberedColumns.h"
#include "VehicleRows.h"

namespace morv {

namespace {

using Use = RunTable::Use;

// The columns a kind of row sets, and those of a second kind of the same table not yet among
// them.
template <typename Source>
QStringList columnsOf(const RowKind<Source>& kind, const RowKind<Source>* second = nullptr)
{
    QStringList columns = kind.columnNames();
    if (second) {
        for (const QString& column : second->columnNames()) {
            if (!columns.contains(column, Qt::CaseInsensitive))
                columns.append(column);
        }
    }
    return columns;
}

QList<RunTable> makeRunTables()
{
    // Company and Staff as the company list and the default-staff lookup read them.
    return {
        {QStringLiteral("Company"),
         {QStringLiteral("CompCompId"), QStringLiteral("CompDescription1")},
         Use::Read},
        {QStringLiteral("Staff"),
         {QStringLiteral("StafStaffID"), QStringLiteral("StafCompId"),
          QStringLiteral("StafActive")},
         Use::Read},
        {adressRow().table, columnsOf(adressRow()), Use::AddressPass},
        {firstContactRow().table, columnsOf(firstContactRow(), &secondContactRow()),
         Use::AddressPass},
        {addressFreeFieldsRow().table, columnsOf(addressFreeFieldsRow()), Use::AddressPass},
        {companyLinkRow().table, columnsOf(companyLinkRow()), Use::AddressPass},
        {bankPlaceholderRow().table, columnsOf(bankPlaceholderRow()), Use::AddressPass},
        {vehicleRow().table, columnsOf(vehicleRow()), Use::VehiclePass},
        {vehiclePersonLinkRow().table, columnsOf(vehiclePersonLinkRow()), Use::VehiclePass},
        {odometerReadingRow().table, columnsOf(odometerReadingRow()), Use::VehiclePass},
        {vehicleFreeFieldsRow().table, columnsOf(vehicleFreeFieldsRow()), Use::VehiclePass},
    };
}

} // namespace

const QList<RunTable>& runTables()
{
    static const QList<RunTable> tables = makeRunTables();
    return tables;
}

const RunTable* runTable(const QString& name)
{
    for (const RunTable& table : runTables()) {
        if (table.name.compare(name, Qt::CaseInsensitive) == 0)
            return &table;
    }
    return nullptr;
}

void checkOrbTables(DbConnection& connection)
{
    // Where the driver cannot list a table's columns, its message is the only reason given.
    const qint64 driverMark = driverMessagesMark();
    QStringList missing;
    for (const RunTable& table : runTables()) {
        // The catalogue is asked, which reads and changes nothing; the columns are kept for
        // the run.
        try {
            connection.tableColumns(table.name);
        } catch (const Failure&) {
            missing.append(table.name);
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
