#include "UndoSet.h"

#include "DbConnection.h"
#include "Failure.h"
#include "ImportMarkers.h"
#include "RecordStamps.h"
#include "SchemaReferences.h"
#include "SetStatements.h"
#include "Statement.h"

#include <algorithm>

namespace morv {

namespace {

constexpr qsizetype mostKeysPerDelete = 1024;
constexpr qsizetype fewestKeysPerDelete = 16;

const QString companyColumn = QStringLiteral("AdtCCompId");
const QString linkCompanyColumn = QStringLiteral("FaPeStaffCompanyId");
const QString plateColumn = QStringLiteral("FaPeKennzeichen");
const QString contactColumn = QStringLiteral("AnspContactID");

QString changedReason(const WrittenTable& table)
{
    return QStringLiteral("seit dem Import geändert (%1)").arg(table.name);
}

QString referenceReason(const QString& from)
{
    return QStringLiteral("Verweis aus %1").arg(from);
}

// A value as the database would compare it, or wider: texts without case and trailing blanks,
// as SQL Server compares them, and a number however it is spelled. Matching more than the
// database would only keeps more.
QString comparable(const QVariant& value)
{
    if (value.isNull())
        return QString();
    bool isNumber = false;
    const qint64 number = value.toLongLong(&isNumber);
    if (isNumber)
        return QString::number(number);
    QString text = value.toString();
    while (!text.isEmpty() && text.back() == u' ')
        text.chop(1);
    bool isNumeric = false;
    const qint64 parsed = text.trimmed().toLongLong(&isNumeric);
    return isNumeric ? QString::number(parsed) : text.toCaseFolded();
}

const WrittenTable& table(const char* name)
{
    return *writtenTable(QString::fromLatin1(name));
}

} // namespace

UndoSet::UndoSet(DbConnection& connection, const StoredRows& rows, const SchemaReferences& schema,
                 qint32 companyId)
    : connection_(connection), rows_(rows), schema_(schema), companyId_(companyId)
{
}

int UndoSet::addUnit(Unit unit)
{
    units_.append(std::move(unit));
    const int index = int(units_.size() - 1);
    const Unit& added = units_.last();
    (added.kind == UndoResult::Kind::Address ? addressUnits_ : vehicleUnits_)
        .insert(added.key, index);
    return index;
}

void UndoSet::addMember(const StoredRow& row, int unit)
{
    members_.append({row, unit});
    memberUnits_.insert(row.identity(), unit);
}

void UndoSet::addHit(int source, QList<int> targets, const QString& reason)
{
    hits_.append({source, std::move(targets), reason});
}

void UndoSet::takeAddresses(const QList<StoredRow>& adress)
{
    QList<qint64> keys;
    for (const StoredRow& row : adress) {
        const std::optional<qint32> exportKey = addressMarkerKey(row.marker());
        if (!exportKey)
            continue;
        Unit unit{UndoResult::Kind::Address,
                  row.owner(),
                  row.marker(),
                  QString::number(*exportKey),
                  QString(),
                  row.owner(),
                  {}};
        addMember(row, addUnit(std::move(unit)));
        keys.append(row.owner());
    }
    if (keys.isEmpty())
        return;

    for (const char* name : {"Ansprechpartner", "AddrFreiFelder", "AddrToComp", "Banks"}) {
        const WrittenTable& dependent = table(name);
        for (const StoredRow& row : rows_.withKeys(dependent, dependent.ownerColumn, keys)) {
            const int index = addressUnits_.value(row.owner(), -1);
            if (index < 0)
                continue;
            Unit& unit = units_[index];
            bool own = row.marker() == unit.marker;
            if (dependent.name == QLatin1String("AddrToComp")) {
                own = row.marker() ==
                          companyLinkMarker(companyId_, addressMarkerKey(unit.marker).value()) &&
                      row.value(companyColumn).toLongLong() == companyId_;
            }
            if (dependent.name == QLatin1String("Ansprechpartner") &&
                row.value(contactColumn).toInt() == 1 && unit.name.isEmpty()) {
                unit.name = (row.value(QStringLiteral("AnspVorname")).toString() + u' ' +
                             row.value(QStringLiteral("AnspName")).toString())
                                .trimmed();
            }
            if (own)
                addMember(row, index);
            else
                addHit(-1, {index}, referenceReason(dependent.name + u'.' + dependent.ownerColumn));
        }
    }

    // The company's vehicles of these addresses, found by their owner links.
    const WrittenTable& links = table("Fahrzeuge_und_Personen");
    const QString linkAddress = QString::fromLatin1(ownerLinkAddressColumn);
    const QList<StoredRow> ownerLinks = rows_.withKeys(links, linkAddress, keys);
    struct Wanted {
        qint64 address;
        QString marker;
    };
    QHash<qint64, Wanted> wanted;
    QList<qint64> vehicleKeys;
    for (const StoredRow& link : ownerLinks) {
        if (!isVehicleMarker(link.marker()) ||
            link.value(linkCompanyColumn).toLongLong() != companyId_ ||
            wanted.contains(link.owner()))
            continue;
        wanted.insert(link.owner(), {link.value(linkAddress).toLongLong(), link.marker()});
        vehicleKeys.append(link.owner());
    }
    std::sort(vehicleKeys.begin(), vehicleKeys.end());
    QList<StoredRow> vehicles =
        rows_.withKeys(fahrzeugeTable(), fahrzeugeTable().ownerColumn, vehicleKeys);
    std::sort(vehicles.begin(), vehicles.end(),
              [](const StoredRow& a, const StoredRow& b) { return a.owner() < b.owner(); });
    for (const StoredRow& vehicle : std::as_const(vehicles)) {
        const Wanted w = wanted.value(vehicle.owner());
        if (vehicle.marker() != w.marker)
            continue;
        Unit unit{UndoResult::Kind::Vehicle,
                  vehicle.owner(),
                  vehicle.marker(),
                  ownerKeyText(vehicle.marker()),
                  QString(),
                  w.address,
                  {}};
        addMember(vehicle, addUnit(std::move(unit)));
    }
    takeVehicleRows({});

    // Owner links that are not those of the vehicles taken: another vehicle linked to the
    // address, or a link of another company's import.
    for (const StoredRow& link : ownerLinks) {
        if (memberUnits_.contains(link.identity()))
            continue;
        const int index = addressUnits_.value(link.value(linkAddress).toLongLong(), -1);
        if (index >= 0)
            addHit(-1, {index}, referenceReason(links.name + u'.' + linkAddress));
    }
}

void UndoSet::takeVehicles(const QList<StoredRow>& fahrzeuge)
{
    QList<qint64> keys;
    QHash<qint64, QString> markers;
    for (const StoredRow& vehicle : fahrzeuge) {
        if (!isVehicleMarker(vehicle.marker()))
            continue;
        keys.append(vehicle.owner());
        markers.insert(vehicle.owner(), vehicle.marker());
    }
    if (keys.isEmpty())
        return;
    const WrittenTable& linkTable = table("Fahrzeuge_und_Personen");
    const QString linkAddress = QString::fromLatin1(ownerLinkAddressColumn);
    const QList<StoredRow> links = rows_.withKeys(linkTable, linkTable.ownerColumn, keys);
    QHash<qint64, qint64> owners;
    for (const StoredRow& link : links) {
        if (link.marker() == markers.value(link.owner()) &&
            link.value(linkCompanyColumn).toLongLong() == companyId_ &&
            !owners.contains(link.owner()))
            owners.insert(link.owner(), link.value(linkAddress).toLongLong());
    }
    if (owners.isEmpty())
        return;

    // An owner that the address side considers has had its vehicles decided there.
    QList<qint64> ownerKeys = owners.values();
    std::sort(ownerKeys.begin(), ownerKeys.end());
    ownerKeys.erase(std::unique(ownerKeys.begin(), ownerKeys.end()), ownerKeys.end());
    QSet<qint64> marked;
    for (const StoredRow& row :
         rows_.withKeys(adressTable(), adressTable().ownerColumn, ownerKeys)) {
        if (addressMarkerKey(row.marker()))
            marked.insert(row.owner());
    }
    QSet<qint64> consideredOwners;
    const WrittenTable& companyLinks = table("AddrToComp");
    for (const StoredRow& row : rows_.withKeys(companyLinks, companyLinks.ownerColumn,
                                               QList<qint64>(marked.cbegin(), marked.cend()))) {
        if (row.value(companyColumn).toLongLong() == companyId_)
            consideredOwners.insert(row.owner());
    }

    for (const StoredRow& vehicle : fahrzeuge) {
        const auto owner = owners.constFind(vehicle.owner());
        if (owner == owners.cend() || consideredOwners.contains(*owner))
            continue;
        Unit unit{UndoResult::Kind::Vehicle,
                  vehicle.owner(),
                  vehicle.marker(),
                  ownerKeyText(vehicle.marker()),
                  QString(),
                  *owner,
                  {}};
        addMember(vehicle, addUnit(std::move(unit)));
    }
    takeVehicleRows(links);
}

void UndoSet::takeVehicleRows(const QList<StoredRow>& linksRead)
{
    QList<qint64> keys;
    for (const Unit& unit : std::as_const(units_)) {
        if (unit.kind == UndoResult::Kind::Vehicle)
            keys.append(unit.key);
    }
    if (keys.isEmpty())
        return;
    const WrittenTable& linkTable = table("Fahrzeuge_und_Personen");
    const QString linkAddress = QString::fromLatin1(ownerLinkAddressColumn);
    const QList<StoredRow> links =
        linksRead.isEmpty() ? rows_.withKeys(linkTable, linkTable.ownerColumn, keys) : linksRead;
    QList<StoredRow> rows = links;
    for (const char* name : {"Kilometerstand", "Fahr_Freifelder"}) {
        const WrittenTable& dependent = table(name);
        rows += rows_.withKeys(dependent, dependent.ownerColumn, keys);
    }
    for (const StoredRow& row : std::as_const(rows)) {
        const int index = vehicleUnits_.value(row.owner(), -1);
        if (index < 0)
            continue;
        Unit& unit = units_[index];
        bool own = row.marker() == unit.marker;
        if (row.table->isOwnerLink()) {
            own = own && row.value(linkAddress).toLongLong() == unit.address &&
                  row.value(linkCompanyColumn).toLongLong() == companyId_;
            if (own && unit.name.isEmpty())
                unit.name = row.value(plateColumn).toString();
        }
        if (own)
            addMember(row, index);
        else
            addHit(-1, {index}, referenceReason(row.table->name + u'.' + row.table->ownerColumn));
    }
}

void UndoSet::checkReferences()
{
    for (const Reference& reference : schema_.references()) {
        const WrittenTable* target = writtenTable(reference.target);
        // The rows that would go, by the first of the columns the reference points to.
        QHash<QString, QList<std::pair<QStringList, int>>> wanted;
        QVariantList firstValues;
        for (const Member& member : std::as_const(members_)) {
            if (member.row.table != target || units_.at(member.unit).kept())
                continue;
            QStringList tuple;
            QVariant first;
            for (const QString& column : reference.targetColumns) {
                const QVariant value = column.compare(target->ownerColumn, Qt::CaseInsensitive) == 0
                                           ? member.row.values.at(StoredRow::OwnerKey)
                                           : member.row.value(column);
                if (tuple.isEmpty())
                    first = value;
                tuple.append(comparable(value));
            }
            if (tuple.contains(QString()))
                continue;
            auto& slot = wanted[tuple.first()];
            // The value as it was read, so that the database compares it in the column's type.
            if (slot.isEmpty())
                firstValues.append(first);
            slot.append({tuple, member.unit});
        }
        if (firstValues.isEmpty())
            continue;

        const auto match = [&](const QStringList& tuple, int source) {
            QList<int> targets;
            for (const auto& [wantedTuple, unit] : wanted.value(tuple.first())) {
                if (wantedTuple == tuple && !targets.contains(unit))
                    targets.append(unit);
            }
            if (!targets.isEmpty())
                addHit(source, targets, referenceReason(reference.describe()));
        };
        if (const WrittenTable* from = writtenTable(reference.table)) {
            for (const StoredRow& row :
                 rows_.withValues(*from, reference.columns.first(), firstValues)) {
                QStringList tuple;
                for (const QString& column : reference.columns) {
                    tuple.append(
                        comparable(column.compare(from->ownerColumn, Qt::CaseInsensitive) == 0
                                       ? row.values.at(StoredRow::OwnerKey)
                                       : row.value(column)));
                }
                match(tuple, memberUnits_.value(row.identity(), -1));
            }
            continue;
        }
        const QString head = QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                 .arg(reference.columns.join(QStringLiteral(", ")), reference.table,
                                      reference.columns.first());
        selectIn(connection_, head, {}, firstValues, QStringLiteral("?"), QString(),
                 [&](const Statement& statement) {
                     QStringList tuple;
                     for (qsizetype i = 0; i < reference.columns.size(); ++i)
                         tuple.append(comparable(statement.value(int(i))));
                     match(tuple, -1);
                 });
    }
}

bool UndoSet::keep(int unit, const QString& reason)
{
    Unit& u = units_[unit];
    const bool wasKept = u.kept();
    if (!u.reasons.contains(reason))
        u.reasons.append(reason);
    return !wasKept;
}

void UndoSet::decide()
{
    for (const Member& member : std::as_const(members_)) {
        if (!member.row.stillAsWritten())
            keep(member.unit, changedReason(*member.row.table));
    }
    checkReferences();
    // An address and the company's vehicles linked to it stay or go together; a row that stays
    // keeps what it points at.
    for (bool changed = true; changed;) {
        changed = false;
        for (const Hit& hit : std::as_const(hits_)) {
            if (hit.source >= 0 && !units_.at(hit.source).kept())
                continue;
            for (const int target : hit.targets)
                changed = keep(target, hit.reason) || changed;
        }
        for (int i = 0; i < units_.size(); ++i) {
            if (units_.at(i).kind != UndoResult::Kind::Vehicle)
                continue;
            const int address = addressUnits_.value(units_.at(i).address, -1);
            if (address < 0)
                continue;
            if (units_.at(address).kept() && !units_.at(i).kept()) {
                changed =
                    keep(i, QStringLiteral("Adresse %1 bleibt").arg(units_.at(address).key)) ||
                    changed;
            } else if (units_.at(i).kept() && !units_.at(address).kept()) {
                changed =
                    keep(address, QStringLiteral("Fahrzeug %1 bleibt").arg(units_.at(i).key)) ||
                    changed;
            }
        }
    }
}

void UndoSet::remove()
{
    for (const QString& name : schema_.removalOrder()) {
        const WrittenTable& written = *writtenTable(name);
        QList<qint64> keys;
        QSet<qint64> seenKeys;
        QSet<QString> seenRows;
        for (const Member& member : std::as_const(members_)) {
            if (member.row.table != &written || units_.at(member.unit).kept())
                continue;
            if (seenRows.contains(member.row.identity()))
                continue;
            seenRows.insert(member.row.identity());
            if (!seenKeys.contains(member.row.owner())) {
                seenKeys.insert(member.row.owner());
                keys.append(member.row.owner());
            }
        }
        if (!keys.isEmpty())
            deleteRows(written, keys, seenRows.size());
    }
}

void UndoSet::deleteRows(const WrittenTable& written, const QList<qint64>& keys, qint64 expected)
{
    // Every row of these owners was read and is the program's own, untouched: the stamps in
    // the statement only make sure of it once more.
    const QString tail = QStringLiteral(") AND ChangeBy=%1 AND ChangeDate=CreateDate")
                             .arg(connection_.textParameter(30));
    const QVariant changeBy = QString::fromLatin1(changeByText);
    const qsizetype most = std::max<qsizetype>(
        1, std::min<qsizetype>(mostKeysPerDelete, connection_.parameterLimit() - 1));
    qint64 removed = 0;
    bool counted = true;
    for (qsizetype from = 0; from < keys.size(); from += most) {
        const qsizetype n = std::min(most, keys.size() - from);
        // Few statement texts: lists of 16, 32, 64 … keys, filled up with the last one.
        qsizetype padded = std::min(fewestKeysPerDelete, most);
        while (padded < n)
            padded = std::min(padded * 2, most);
        QVariantList parameters;
        parameters.reserve(padded + 1);
        for (qsizetype i = 0; i < padded; ++i)
            parameters.append(keys.at(from + std::min(i, n - 1)));
        parameters.append(changeBy);
        QString sql =
            QStringLiteral("DELETE FROM %1 WHERE %2 IN (?").arg(written.name, written.ownerColumn);
        for (qsizetype i = 1; i < padded; ++i)
            sql += QLatin1String(",?");
        sql += tail;
        connection_.execute(sql, parameters);
        const qint64 affected = connection_.lastRowsAffected();
        if (affected < 0)
            counted = false;
        removed += affected;
    }
    if (counted && removed != expected) {
        throw Failure(FailureNumber::UpdateRefused,
                      QStringLiteral("Rücknahme abgebrochen: in %1 waren %2 Zeilen zu entfernen, "
                                     "entfernt hätte die Datenbank %3")
                          .arg(written.name)
                          .arg(expected)
                          .arg(removed));
    }
}

QList<UndoResult> UndoSet::results() const
{
    QList<UndoResult> results;
    const auto resultOf = [](const Unit& unit) {
        QStringList reasons = unit.reasons;
        std::sort(reasons.begin(), reasons.end(), [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        return UndoResult{unit.kind, qint32(unit.key), unit.exportKey,
                          unit.name, !unit.kept(),     reasons.join(QStringLiteral("; "))};
    };
    QMultiHash<qint64, int> vehiclesOf;
    for (int i = int(units_.size()) - 1; i >= 0; --i) {
        if (units_.at(i).kind == UndoResult::Kind::Vehicle)
            vehiclesOf.insert(units_.at(i).address, i);
    }
    for (const Unit& unit : units_) {
        if (unit.kind != UndoResult::Kind::Address)
            continue;
        results.append(resultOf(unit));
        // QMultiHash gives the last inserted first: the vehicles in key order.
        for (auto it = vehiclesOf.constFind(unit.key);
             it != vehiclesOf.cend() && it.key() == unit.key; ++it)
            results.append(resultOf(units_.at(*it)));
    }
    for (const Unit& unit : units_) {
        if (unit.kind == UndoResult::Kind::Vehicle && !addressUnits_.contains(unit.address))
            results.append(resultOf(unit));
    }
    return results;
}

} // namespace morv
