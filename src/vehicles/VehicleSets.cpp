#include "VehicleSets.h"

#include "Clock.h"
#include "DbConnection.h"
#include "DbField.h"
#include "ExportLine.h"
#include "IdGenerator.h"
#include "RecordStamps.h"
#include "SetEffects.h"
#include "SetStatements.h"
#include "Statement.h"
#include "TextLookups.h"
#include "VehicleOwner.h"
#include "VehicleRecord.h"
#include "VehicleRows.h"

#include <QHash>
#include <QSet>

namespace morv {

VehicleSets::VehicleSets()
    : vehicles_(QStringLiteral("Fahrzeuge"),
                withStamps({QStringLiteral("FahrFahrzeugID"), QStringLiteral("FahrArt"),
                            QStringLiteral("FahrHersteller"), QStringLiteral("FahrTyp"),
                            QStringLiteral("FahrEZ"), QStringLiteral("FahrFahrgestellNummer"),
                            QStringLiteral("FahrFarbe")})),
      links_(QStringLiteral("Fahrzeuge_und_Personen"),
             withStamps({QStringLiteral("FAPEADDRID"), QStringLiteral("FaPeFahrzeugID"),
                         QStringLiteral("FAPECONTACTID"), QStringLiteral("FaPeVon"),
                         QStringLiteral("FaPeBis"), QStringLiteral("FaPeAktiv"),
                         QStringLiteral("FaPeBeziehungsFlag"), QStringLiteral("FaPeKennzeichen"),
                         QStringLiteral("FaPeStaffId"), QStringLiteral("FaPeStaffCompanyId")})
                 << QStringLiteral("FaPeCleanKennz")),
      readings_(QStringLiteral("Kilometerstand"),
                withStamps({QStringLiteral("KmstFahrzeugID"), QStringLiteral("KmstDatum"),
                            QStringLiteral("KmstStandltTacho"), QStringLiteral("KmstStand")})),
      freeFields_(QStringLiteral("Fahr_Freifelder"), withStamps({QStringLiteral("FaffFahrzeugID")}))
{
}

std::optional<QList<VehicleSetOutcome>>
VehicleSets::importVehicles(const QList<VehicleSetLine>& lines, VehicleSetContext& set)
{
    DbConnection& db = set.rows.connection;
    QList<VehicleSetOutcome> outcomes(lines.size());
    QList<qsizetype> importedLines; // which line each vehicle of the set comes from

    // The owners by their address markers, the lowest AdreAddrId of each, as the owner lookup
    // of settleVehicleIdentity finds them. Every text is compared by the database, never here:
    // it may find texts the same that differ in case.
    QList<std::optional<qint32>> ownerKeys;
    ownerKeys.reserve(lines.size());
    QHash<QString, QVariant> owners;
    {
        QStringList markers;
        QSet<qint32> asked;
        for (const VehicleSetLine& line : lines) {
            ownerKeys.append(convertKey(line.fields.at(0)));
            if (ownerKeys.last() && !asked.contains(*ownerKeys.last())) {
                asked.insert(*ownerKeys.last());
                markers.append(addressMarker(*ownerKeys.last()));
            }
        }
        owners = lowestKeysHolding(db, QStringLiteral("Adress"), QStringLiteral("CreateBy"),
                                   QStringLiteral("AdreAddrId"), markers);
    }
    // The duplicate check: the vehicles imported before, and which lines of the set the
    // database finds the same vehicle, of which only the first is imported.
    QStringList vehicleMarkers;
    vehicleMarkers.reserve(lines.size());
    QSet<QString> imported;
    QList<qsizetype> firstOfSame(lines.size(), -1);
    {
        QStringList markers;
        QSet<QString> asked;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            vehicleMarkers.append(vehicleMarker(lines.at(i).fields));
            const QString& marker = vehicleMarkers.last();
            if (ownerKeys.at(i) && owners.contains(addressMarker(*ownerKeys.at(i))) &&
                !asked.contains(marker)) {
                asked.insert(marker);
                markers.append(marker);
            }
        }
        imported = textsHeld(db, QStringLiteral("Fahrzeuge"), QStringLiteral("CreateBy"), markers);
        QStringList newMarkers;
        QList<qsizetype> newLines;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (ownerKeys.at(i) && owners.contains(addressMarker(*ownerKeys.at(i))) &&
                !imported.contains(vehicleMarkers.at(i))) {
                newMarkers.append(vehicleMarkers.at(i));
                newLines.append(i);
            }
        }
        const std::optional<QList<qsizetype>> same = firstEqualTexts(
            db, QStringLiteral("Fahrzeuge"), QStringLiteral("CreateBy"), newMarkers);
        if (!same)
            return std::nullopt;
        for (qsizetype n = 0; n < newLines.size(); ++n)
            firstOfSame[newLines.at(n)] = newLines.at(same->at(n));
    }

    RowInserts& vehicles = vehicles_;
    RowInserts& links = links_;
    RowInserts& readings = readings_;
    RowInserts& freeFields = freeFields_;
    for (RowInserts* insert : {&vehicles, &links, &readings, &freeFields}) {
        insert->clear();
        insert->reserve(lines.size());
    }
    // Where the vehicle key and the RecordIDs of each vehicle go, in the four inserts.
    QList<qsizetype> keySlots;
    QList<qsizetype> idSlots;

    // One reading of the clock for the set: its rows are stamped in the same second.
    const QDateTime at = set.rows.clock.now();
    const QVariant now = at;
    const QVariant today = at.date();
    const QVariant changeBy = QString::fromLatin1(changeByText);
    const QVariant zero = int16Value(0);
    const auto stamp = [&](QVariantList& v, const QVariant& marker) {
        v << now << marker << now << changeBy;
        idSlots.append(v.size());
        v << QVariant();
    };

    for (qsizetype i = 0; i < lines.size(); ++i) {
        const VehicleSetLine& line = lines.at(i);
        const QStringList& f = line.fields;
        if (!ownerKeys.at(i)) {
            set.effects.beep(line.at);
            continue;
        }
        const QString& marker = vehicleMarkers.at(i);
        const auto owner = owners.constFind(addressMarker(*ownerKeys.at(i)));
        if (owner == owners.constEnd()) {
            set.effects.log(line.at, ownerMissingLogLine(marker));
            outcomes[i].outcome = VehicleOutcome::OwnerNotFound;
            continue;
        }
        // The first line of the set with the same vehicle is imported, so those after it find it.
        if (imported.contains(marker) || firstOfSame.at(i) != i) {
            set.effects.log(line.at, importedBeforeLogLine(marker));
            outcomes[i].outcome = VehicleOutcome::AlreadyImported;
            continue;
        }
        set.effects.log(line.at, vehicleImportLogLine(marker));
        outcomes[i].outcome = VehicleOutcome::Imported;
        importedLines.append(i);

        const MakeAndType split = splitMakeAndType(f.at(2));
        SetLineInteraction beeps(set.interaction, set.effects, line.at);
        // ConvertDate answers 1 January 1950 for what it cannot read; that date stands for none.
        const QDate firstRegistration = convertDate(f.at(5), beeps);
        const QVariant markerValue = marker;
        {
            QVariantList& v = vehicles.values();
            keySlots.append(v.size());
            v << QVariant() << int16Value(vehicleKind) << split.make << split.type
              << (firstRegistration == noDate() ? QVariant() : QVariant(firstRegistration))
              << f.at(4) << f.at(3);
            stamp(v, markerValue);
        }
        {
            QVariantList& v = links.values();
            v << owner.value();
            keySlots.append(v.size());
            v << QVariant() << int16Value(ownerContact) << today << QVariant()
              << int16Value(activeLink) << int16Value(ownerRelation) << f.at(1)
              << int32Value(set.defaultStaffId) << int32Value(set.selectedCompanyId);
            stamp(v, markerValue);
            v << set.rows.ids.cleanPlate(f.at(1));
        }
        {
            QVariantList& v = readings.values();
            keySlots.append(v.size());
            v << QVariant() << today << zero << zero;
            stamp(v, markerValue);
        }
        {
            QVariantList& v = freeFields.values();
            keySlots.append(v.size());
            v << QVariant();
            stamp(v, markerValue);
        }
    }
    const qint32 count = qint32(vehicles.rows());
    if (count == 0)
        return outcomes;

    // The vehicle keys and the record numbers, one request per table. A vehicle's slots stand
    // in the order of the four inserts.
    RowInserts* const inserts[] = {&vehicles, &links, &readings, &freeFields};
    const std::optional<qint32> firstKey = set.rows.ids.newIds(
        db, QStringLiteral("Fahrzeuge"), QStringLiteral("FahrFahrzeugID"), count);
    if (!firstKey)
        return std::nullopt;
    for (qint32 n = 0; n < count; ++n)
        outcomes[importedLines.at(n)].vehicleKey = *firstKey + n;
    for (qsizetype t = 0; t < 4; ++t) {
        const std::optional<qint32> firstId =
            set.rows.ids.newIds(db, inserts[t]->table(), QString(), count);
        if (!firstId)
            return std::nullopt;
        QVariantList& v = inserts[t]->values();
        for (qint32 n = 0; n < count; ++n) {
            v[keySlots.at(n * 4 + t)] = int32Value(*firstKey + n);
            v[idSlots.at(n * 4 + t)] = int32Value(*firstId + n);
        }
    }
    for (RowInserts* insert : inserts)
        insert->write(db);
    return outcomes;
}

} // namespace morv
