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
    unitOfKey_.insert(units_.last().key, index);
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

void UndoSet::takeVehicles(const QList<StoredRow>& fahrzeuge)
{
    QList<qint64> keys;
    QHash<qint64, const StoredRow*> byKey;
    for (const StoredRow& vehicle : fahrzeuge) {
        if (!isVehicleMarker(vehicle.marker()))
            continue;
        keys.append(vehicle.owner());
        byKey.insert(vehicle.owner(), &vehicle);
    }
    if (keys.isEmpty())
        return;
    const WrittenTable& linkTable = table("Fahrzeuge_und_Personen");
    const QList<StoredRow> links = rows_.withKeys(linkTable, linkTable.ownerColumn, keys);
    // Considered are the vehicles whose owner link, as the conversion wrote it, names the
    // company; the link's address is the owner's.
    QHash<qint64, qint64> owners;
    for (const StoredRow& link : links) {
        if (link.marker() == byKey.value(link.owner())->marker() &&
            link.extra(LinkExtra::Company).toLongLong() == companyId_ &&
            !owners.contains(link.owner()))
            owners.insert(link.owner(), link.extra(LinkExtra::Address).toLongLong());
    }
    QList<qint64> considered;
    for (const qint64 key : std::as_const(keys)) {
        const auto owner = owners.constFind(key);
        if (owner == owners.cend())
            continue;
        const StoredRow& vehicle = *byKey.value(key);
        Unit unit{UndoResult::Kind::Vehicle,
                  key,
                  vehicle.marker(),
                  ownerKeyText(vehicle.marker()),
                  QString(),
                  *owner,
                  {}};
        addMember(vehicle, addUnit(std::move(unit)));
        considered.append(key);
    }
    if (considered.isEmpty())
        return;
    takeVehicleRows(considered, links);
}

void UndoSet::takeVehicleRows(const QList<qint64>& considered, const QList<StoredRow>& links)
{
    QList<StoredRow> rows = links;
    for (const char* name : {"Kilometerstand", "Fahr_Freifelder"}) {
        const WrittenTable& dependent = table(name);
        rows += rows_.withKeys(dependent, dependent.ownerColumn, considered);
    }
    for (const StoredRow& row : std::as_const(rows)) {
        const int index = unitOfKey_.value(row.owner(), -1);
        if (index < 0)
            continue;
        Unit& unit = units_[index];
        bool own = row.marker() == unit.marker;
        if (row.table->isOwnerLink()) {
            own = own && row.extra(LinkExtra::Address).toLongLong() == unit.address &&
                  row.extra(LinkExtra::Company).toLongLong() == companyId_;
            if (own && unit.name.isEmpty())
                unit.name = row.extra(LinkExtra::Plate).toString();
        }
        if (own)
            addMember(row, index);
        else
            addHit(-1, {index}, referenceReason(row.table->name + u'.' + row.table->ownerColumn));
    }
}

void UndoSet::takeAddresses(const QList<StoredRow>& adress)
{
    QHash<qint64, const StoredRow*> marked;
    QList<qint64> markedKeys;
    for (const StoredRow& row : adress) {
        if (!addressMarkerKey(row.marker()) || marked.contains(row.owner()))
            continue;
        marked.insert(row.owner(), &row);
        markedKeys.append(row.owner());
    }
    if (markedKeys.isEmpty())
        return;
    // Considered are the addresses linked to the company, whoever made the link.
    const QList<StoredRow> links = rows_.linksOf(markedKeys);
    QSet<qint64> linked;
    for (const StoredRow& link : links) {
        if (link.extra(CompanyLinkExtra::Company).toLongLong() == companyId_)
            linked.insert(link.owner());
    }
    QList<qint64> keys;
    for (const qint64 key : std::as_const(markedKeys)) {
        if (!linked.contains(key))
            continue;
        const StoredRow& row = *marked.value(key);
        Unit unit{UndoResult::Kind::Address,
                  key,
                  row.marker(),
                  QString::number(*addressMarkerKey(row.marker())),
                  QString(),
                  key,
                  {}};
        addMember(row, addUnit(std::move(unit)));
        keys.append(key);
    }
    if (keys.isEmpty())
        return;
    takeAddressRows(keys, links);
    holdByOwnerLinks(keys);
}

void UndoSet::takeAddressRows(const QList<qint64>& keys, const QList<StoredRow>& links)
{
    for (const char* name : {"Ansprechpartner", "AddrFreiFelder", "AddrToComp", "Banks"}) {
        const WrittenTable& dependent = table(name);
        const QList<StoredRow> dependents =
            dependent.name == QLatin1String("AddrToComp")
                ? links
                : rows_.withKeys(dependent, dependent.ownerColumn, keys);
        for (const StoredRow& row : dependents) {
            const int index = unitOfKey_.value(row.owner(), -1);
            if (index < 0)
                continue;
            Unit& unit = units_[index];
            bool own = row.marker() == unit.marker;
            if (dependent.name == QLatin1String("AddrToComp")) {
                own = row.marker() ==
                          companyLinkMarker(companyId_, addressMarkerKey(unit.marker).value()) &&
                      row.extra(CompanyLinkExtra::Company).toLongLong() == companyId_;
            }
            if (dependent.name == QLatin1String("Ansprechpartner") &&
                row.extra(ContactExtra::Number).toInt() == 1 && unit.name.isEmpty()) {
                unit.name = (row.extra(ContactExtra::FirstName).toString() + u' ' +
                             row.extra(ContactExtra::Surname).toString())
                                .trimmed();
            }
            if (own)
                addMember(row, index);
            else
                addHit(-1, {index}, referenceReason(dependent.name + u'.' + dependent.ownerColumn));
        }
    }
}

void UndoSet::holdByOwnerLinks(const QList<qint64>& keys)
{
    // Every owner link still naming the address keeps it: one of a vehicle of this import that
    // stays, or any other.
    const WrittenTable& linkTable = table("Fahrzeuge_und_Personen");
    const QString linkAddress = QString::fromLatin1(ownerLinkAddressColumn);
    for (const StoredRow& link : rows_.withKeys(linkTable, linkAddress, keys)) {
        const int index = unitOfKey_.value(link.extra(LinkExtra::Address).toLongLong(), -1);
        if (index < 0)
            continue;
        const bool ownVehicle = isVehicleMarker(link.marker()) &&
                                link.extra(LinkExtra::Company).toLongLong() == companyId_;
        addHit(-1, {index},
               ownVehicle ? QStringLiteral("Fahrzeug %1 bleibt").arg(link.owner())
                          : referenceReason(linkTable.name + u'.' + linkAddress));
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
            for (const StoredRow& row : rows_.withValues(
                     *from, connection_.quotedName(reference.columns.first()), firstValues)) {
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
        // The catalogue's names, quoted: a table may be named like a reserved word.
        QStringList columns;
        for (const QString& column : reference.columns)
            columns.append(connection_.quotedName(column));
        const QString head = QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                 .arg(columns.join(QStringLiteral(", ")),
                                      connection_.quotedName(reference.table), columns.first());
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
    // A row that stays keeps what it points at.
    for (bool changed = true; changed;) {
        changed = false;
        for (const Hit& hit : std::as_const(hits_)) {
            if (hit.source >= 0 && !units_.at(hit.source).kept())
                continue;
            for (const int target : hit.targets)
                changed = keep(target, hit.reason) || changed;
        }
    }
}

void UndoSet::remove()
{
    for (const QString& name : schema_.removalOrder()) {
        const WrittenTable& written = *writtenTable(name);
        // Every row is a member once: the owner links read by their address are not members.
        QList<qint64> keys;
        QSet<qint64> seenKeys;
        qint64 rows = 0;
        for (const Member& member : std::as_const(members_)) {
            if (member.row.table != &written || units_.at(member.unit).kept())
                continue;
            ++rows;
            if (!seenKeys.contains(member.row.owner())) {
                seenKeys.insert(member.row.owner());
                keys.append(member.row.owner());
            }
        }
        if (!keys.isEmpty())
            deleteRows(written, keys, rows);
    }
}

void UndoSet::deleteRows(const WrittenTable& written, const QList<qint64>& keys, qint64 expected)
{
    // Every row of these owners was read and is the program's own, untouched: the stamps in
    // the statement only make sure of it once more.
    QString tail =
        QStringLiteral(") AND ChangeBy=%1 AND %2")
            .arg(connection_.textParameter(30), stampsAsWrittenCondition(connection_.dialect()));
    QVariantList trailing{QString::fromLatin1(changeByText)};
    // The links that go are those of this company, and Orb's index on them leads with it.
    if (written.name == QLatin1String("AddrToComp")) {
        tail += QStringLiteral(" AND AdtCCompId=?");
        trailing.append(companyId_);
    }
    const qsizetype most = std::max<qsizetype>(
        1, std::min<qsizetype>(mostKeysPerDelete, connection_.parameterLimit() - trailing.size()));
    qint64 removed = 0;
    bool counted = true;
    for (qsizetype from = 0; from < keys.size(); from += most) {
        const qsizetype n = std::min(most, keys.size() - from);
        // Few statement texts: lists of 16, 32, 64 … keys, filled up with the last one.
        qsizetype padded = std::min(fewestKeysPerDelete, most);
        while (padded < n)
            padded = std::min(padded * 2, most);
        QVariantList parameters;
        parameters.reserve(padded + trailing.size());
        for (qsizetype i = 0; i < padded; ++i)
            parameters.append(keys.at(from + std::min(i, n - 1)));
        parameters += trailing;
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
    for (const Unit& unit : units_) {
        QStringList reasons = unit.reasons;
        std::sort(reasons.begin(), reasons.end(), [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        results.append(UndoResult{unit.kind, qint32(unit.key), unit.exportKey, unit.name,
                                  !unit.kept(), reasons.join(QStringLiteral("; "))});
    }
    // In key order, whatever order the rows came in.
    std::sort(results.begin(), results.end(),
              [](const UndoResult& a, const UndoResult& b) { return a.orbKey < b.orbKey; });
    return results;
}

} // namespace morv
