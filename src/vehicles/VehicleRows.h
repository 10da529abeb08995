#pragma once

#include "RowKind.h"

#include <QStringList>

namespace morv {

class Clock;
class IdGenerator;
class UserInteraction;

// What the rows of an imported vehicle line are made of.
struct VehicleRowSource {
    const QStringList& fields;
    QString marker; // the vehicle marker
    qint32 vehicleKey;
    QVariant ownerKey;          // AdreAddrId of the owner's address, as the lookup read it
    QVariant firstRegistration; // of firstRegistration()
    qint32 companyId;
    qint32 staffId;
    const IdGenerator& ids;
    const Clock& clock;

    // The vehicle marker is made of owner key, plate and chassis number, and four slashes.
    static QList<int> markerFields() { return {0, 1, 4}; }
    static constexpr qsizetype markerExtraLength = 4;
};

// The kinds of rows an imported vehicle writes, in the order a line writes them: the vehicle,
// its link to the owner's address and first contact person, the starting odometer reading (0,
// dated today) and the free-field row.
const RowKind<VehicleRowSource>& vehicleRow();
const RowKind<VehicleRowSource>& vehiclePersonLinkRow();
const RowKind<VehicleRowSource>& odometerReadingRow();
const RowKind<VehicleRowSource>& vehicleFreeFieldsRow();

// The column of Fahrzeuge a new vehicle's key is drawn for.
const QString& vehicleKeyColumn();

// FahrEZ from field 5; beeps where the date cannot be read. ConvertDate answers 1 January 1950
// for what it cannot read; that date stands for none.
QVariant firstRegistration(const QString& field, UserInteraction& interaction);

struct MakeAndType {
    QString make;
    QString type;
};
// Field 2 split at its first blank: "VW Golf GTI" gives "VW" and "Golf GTI".
MakeAndType splitMakeAndType(const QString& field);

} // namespace morv
