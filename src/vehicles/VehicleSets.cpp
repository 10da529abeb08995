#include "VehicleSets.h"

#include "Clock.h"
#include "DbConnection.h"
#include "ExportLine.h"
#include "IdGenerator.h"
#include "NewRows.h"
#include "RecordStamps.h"
#include "SetEffects.h"
#include "TextLookups.h"
#include "VehicleOwner.h"
#include "VehicleRows.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <array>
#include <span>

namespace morv {

namespace {

// What the database holds of a set's owners and vehicles.
struct SetLookups {
    QList<std::optional<qint32>> ownerKeys; // of each line, none where it is no number
    QHash<QString, QVariant> owners;        // the lowest AdreAddrId of each address marker held
    QStringList markers;                    // the vehicle marker of each line
    QHash<QString, QVariant> imported;      // the lowest FahrFahrzeugID of each marker held
    // Of each line whose vehicle is new, the first line of the set the database finds the
    // same vehicle on; -1 for the others.
    QList<qsizetype> firstOfSame;

    const QVariant* owner(qsizetype line) const
    {
        if (!ownerKeys.at(line))
            return nullptr;
        const auto found = owners.constFind(addressMarker(*ownerKeys.at(line)));
        return found == owners.constEnd() ? nullptr : &found.value();
    }
};

// A line of the set decided for import.
struct ImportedVehicle {
    qsizetype line;
    QVariant owner;
    QVariant firstRegistration;
};

// The owners by their address markers, the lowest AdreAddrId of each, as the owner lookup of
// settleVehicleIdentity finds them. Every text is compared by the database, never here: it may
// find texts the same that differ in case.
void lookUpOwners(DbConnection& db, const QList<VehicleSetLine>& lines, SetLookups& found)
{
    QStringList markers;
    QSet<qint32> asked;
    found.ownerKeys.reserve(lines.size());
    for (const VehicleSetLine& line : lines) {
        found.ownerKeys.append(convertKey(line.fields.at(0)));
        if (found.ownerKeys.last() && !asked.contains(*found.ownerKeys.last())) {
            asked.insert(*found.ownerKeys.last());
            markers.append(addressMarker(*found.ownerKeys.last()));
        }
    }
    found.owners = lowestKeysHolding(db, QStringLiteral("Adress"), QStringLiteral("CreateBy"),
                                     QStringLiteral("AdreAddrId"), markers);
}

// The duplicate check: the vehicles imported before, with the row found for each, and which
// lines of the set the database finds the same vehicle, of which only the first is imported.
// False when the database cannot tell for the whole set at once.
bool checkDuplicates(DbConnection& db, const QList<VehicleSetLine>& lines, SetLookups& found)
{
    QStringList asked;
    QSet<QString> askedOnce;
    found.markers.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        found.markers.append(vehicleMarker(lines.at(i).fields));
        if (found.owner(i) && !askedOnce.contains(found.markers.last())) {
            askedOnce.insert(found.markers.last());
            asked.append(found.markers.last());
        }
    }
    found.imported = lowestKeysHolding(db, QStringLiteral("Fahrzeuge"), QStringLiteral("CreateBy"),
                                       vehicleKeyColumn(), asked);
    QStringList newMarkers;
    QList<qsizetype> newLines;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (found.owner(i) && !found.imported.contains(found.markers.at(i))) {
            newMarkers.append(found.markers.at(i));
            newLines.append(i);
        }
    }
    const std::optional<QList<qsizetype>> same =
        firstEqualTexts(db, QStringLiteral("Fahrzeuge"), QStringLiteral("CreateBy"), newMarkers);
    if (!same)
        return false;
    found.firstOfSame.fill(-1, lines.size());
    for (qsizetype n = 0; n < newLines.size(); ++n)
        found.firstOfSame[newLines.at(n)] = newLines.at(same->at(n));
    return true;
}

// The outcome of each line with its log line and beeps, as settleVehicleIdentity and the
// vehicle row give them one line after the other; the lines to import.
QList<ImportedVehicle> decide(const QList<VehicleSetLine>& lines, const SetLookups& found,
                              VehicleSetContext& set, QList<VehicleSetOutcome>& outcomes)
{
    QList<ImportedVehicle> imports;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const VehicleSetLine& line = lines.at(i);
        const QString& marker = found.markers.at(i);
        if (!found.ownerKeys.at(i)) {
            set.effects.beep(line.at);
            continue;
        }
        const QVariant* owner = found.owner(i);
        if (!owner) {
            set.effects.log(line.at, ownerMissingLogLine(marker));
            outcomes[i].outcome = VehicleOutcome::OwnerNotFound;
            continue;
        }
        // The first line of the set with the same vehicle is imported, so those after it find it.
        const auto held = found.imported.constFind(marker);
        if (held != found.imported.constEnd() || found.firstOfSame.at(i) != i) {
            set.effects.log(line.at, importedBeforeLogLine(marker));
            outcomes[i].outcome = VehicleOutcome::AlreadyImported;
            if (held != found.imported.constEnd())
                outcomes[i].vehicleKey = held.value().toInt();
            continue;
        }
        set.effects.log(line.at, vehicleImportLogLine(marker));
        outcomes[i].outcome = VehicleOutcome::Imported;
        SetLineInteraction beeps(set.interaction, set.effects, line.at);
        imports.append(ImportedVehicle{i, *owner, firstRegistration(line.fields.at(5), beeps)});
    }
    return imports;
}

// The rows of one kind the set writes, with the record numbers drawn for them.
struct SetTable {
    const RowKind<VehicleRowSource>& kind;
    RowInserts& rows;
    RecordNumbers numbers = {};
};

// The vehicle keys, then the record numbers, one request per table. No value when the numbers
// would run past the end of their range.
std::optional<qint32> drawNumbers(const RowContext& context, qint32 count,
                                  std::span<SetTable> tables)
{
    // Vehicle keys come from no export: while the table is locked, a set's keys follow on from
    // the last set's without asking.
    const std::optional<qint32> firstKey =
        context.ids.newIds(context.connection, vehicleRow().table, vehicleKeyColumn(), count,
                           IdGenerator::KeyNumbers::OnlyDrawn);
    if (!firstKey)
        return std::nullopt;
    for (SetTable& table : tables) {
        if (!drawRecordNumbers(context, table.kind.table, count, table.numbers))
            return std::nullopt;
    }
    return firstKey;
}

// The rows of the vehicles, in the order of their lines, each vehicle under the next key.
void buildRows(const QList<VehicleSetLine>& lines, const SetLookups& found,
               const QList<ImportedVehicle>& imports, qint32 firstKey, const VehicleSetContext& set,
               std::span<SetTable> tables)
{
    for (SetTable& table : tables) {
        table.rows.clear();
        table.rows.reserve(imports.size());
    }
    const SetClock clock(set.rows.clock);
    for (qsizetype n = 0; n < imports.size(); ++n) {
        const ImportedVehicle& vehicle = imports.at(n);
        const VehicleRowSource row{lines.at(vehicle.line).fields,
                                   found.markers.at(vehicle.line),
                                   firstKey + qint32(n),
                                   vehicle.owner,
                                   vehicle.firstRegistration,
                                   set.selectedCompanyId,
                                   set.defaultStaffId,
                                   set.rows.ids,
                                   clock};
        for (SetTable& table : tables)
            appendRow(table.rows, table.kind, row, table.numbers);
    }
}

} // namespace

VehicleSets::VehicleSets()
    : vehicles_(vehicleRow().table, vehicleRow().columnNames()),
      links_(vehiclePersonLinkRow().table, vehiclePersonLinkRow().columnNames()),
      readings_(odometerReadingRow().table, odometerReadingRow().columnNames()),
      freeFields_(vehicleFreeFieldsRow().table, vehicleFreeFieldsRow().columnNames())
{
}

std::optional<QList<VehicleSetOutcome>>
VehicleSets::importVehicles(const QList<VehicleSetLine>& lines, VehicleSetContext& set)
{
    DbConnection& db = set.rows.connection;
    SetLookups found;
    lookUpOwners(db, lines, found);
    if (!checkDuplicates(db, lines, found))
        return std::nullopt;
    QList<VehicleSetOutcome> outcomes(lines.size());
    const QList<ImportedVehicle> imports = decide(lines, found, set, outcomes);
    const qint32 count = qint32(imports.size());
    if (count == 0)
        return outcomes;

    SetTable tables[] = {{vehicleRow(), vehicles_},
                         {vehiclePersonLinkRow(), links_},
                         {odometerReadingRow(), readings_},
                         {vehicleFreeFieldsRow(), freeFields_}};
    const std::optional<qint32> firstKey = drawNumbers(set.rows, count, tables);
    if (!firstKey)
        return std::nullopt;
    buildRows(lines, found, imports, *firstKey, set, tables);
    for (qint32 n = 0; n < count; ++n)
        outcomes[imports.at(n).line].vehicleKey = *firstKey + n;
    // A later line of the same vehicle finds the row its first line writes.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype first = found.firstOfSame.at(i);
        if (first >= 0 && first != i)
            outcomes[i].vehicleKey = outcomes.at(first).vehicleKey;
    }
    std::array<RowInserts*, std::size(tables)> inserts{};
    std::transform(std::begin(tables), std::end(tables), inserts.begin(),
                   [](SetTable& table) { return &table.rows; });
    writeRows(db, inserts);
    return outcomes;
}

} // namespace morv
