#include "VehicleRows.h"

#include "Clock.h"
#include "DbField.h"
#include "ExportLine.h"
#include "IdGenerator.h"
#include "RecordStamps.h"

namespace morv {

namespace {

using Source = VehicleRowSource;
using Column = ColumnValue<Source>;

// FahrArt of every vehicle.
constexpr qint16 vehicleKind = -85;
// The link to the owner: the owner's first contact person, an active link, the owner relation.
constexpr qint16 ownerContact = 1;
constexpr qint16 activeLink = 1;
constexpr qint16 ownerRelation = 3;

QVariant vehicleKey(const Source& row)
{
    return int32Value(row.vehicleKey);
}

QVariant today(const Source& row)
{
    return row.clock.today();
}

} // namespace

QVariant firstRegistration(const QString& field, UserInteraction& interaction)
{
    const QDate date = convertDate(field, interaction);
    return date == noDate() ? QVariant() : QVariant(date);
}

MakeAndType splitMakeAndType(const QString& field)
{
    const qsizetype blank = field.indexOf(u' ');
    if (blank < 0)
        return {field, QStringLiteral("")};
    return {field.left(blank), field.mid(blank + 1)};
}

const RowKind<Source>& vehicleRow()
{
    static const RowKind<Source> kind{
        QStringLiteral("Fahrzeuge"),
        QList<Column>{
            {QStringLiteral("FahrFahrzeugID"), vehicleKey, ColumnMeaning::Owner},
            {QStringLiteral("FahrArt"), smallNumber<vehicleKind, Source>},
            {QStringLiteral("FahrHersteller"),
             [](const Source& row) { return QVariant(splitMakeAndType(row.fields.at(2)).make); },
             ColumnMeaning::Value,
             {2},
             0},
            {QStringLiteral("FahrTyp"),
             [](const Source& row) { return QVariant(splitMakeAndType(row.fields.at(2)).type); },
             ColumnMeaning::Value,
             {2},
             0},
            {QStringLiteral("FahrEZ"),
             [](const Source& row) { return row.firstRegistration; },
             ColumnMeaning::Value,
             {5}},
            fieldColumn<4, Source>(QStringLiteral("FahrFahrgestellNummer")),
            fieldColumn<3, Source>(QStringLiteral("FahrFarbe")),
        } + stampColumns<Source>()};
    return kind;
}

const QString& vehicleKeyColumn()
{
    return vehicleRow().columns.first().name;
}

const RowKind<Source>& vehiclePersonLinkRow()
{
    static const RowKind<Source> kind{
        QStringLiteral("Fahrzeuge_und_Personen"),
        QList<Column>{
            {QStringLiteral("FAPEADDRID"), [](const Source& row) { return row.ownerKey; },
             ColumnMeaning::Address},
            {QStringLiteral("FaPeFahrzeugID"), vehicleKey, ColumnMeaning::Owner},
            {QStringLiteral("FAPECONTACTID"), smallNumber<ownerContact, Source>},
            {QStringLiteral("FaPeVon"), today},
            {QStringLiteral("FaPeBis"), [](const Source&) { return QVariant(); }},
            {QStringLiteral("FaPeAktiv"), smallNumber<activeLink, Source>},
            {QStringLiteral("FaPeBeziehungsFlag"), smallNumber<ownerRelation, Source>},
            fieldColumn<1, Source>(QStringLiteral("FaPeKennzeichen"), ColumnMeaning::Plate),
            {QStringLiteral("FaPeStaffId"),
             [](const Source& row) { return int32Value(row.staffId); }},
            {QStringLiteral("FaPeStaffCompanyId"),
             [](const Source& row) { return int32Value(row.companyId); }, ColumnMeaning::Company},
        } + stampColumns<Source>() +
            QList<Column>{
                {QStringLiteral("FaPeCleanKennz"),
                 [](const Source& row) { return QVariant(row.ids.cleanPlate(row.fields.at(1))); },
                 ColumnMeaning::Value,
                 {1},
                 0},
            }};
    return kind;
}

const RowKind<Source>& odometerReadingRow()
{
    static const RowKind<Source> kind{
        QStringLiteral("Kilometerstand"),
        QList<Column>{
            {QStringLiteral("KmstFahrzeugID"), vehicleKey, ColumnMeaning::Owner},
            {QStringLiteral("KmstDatum"), today},
            {QStringLiteral("KmstStandltTacho"), smallNumber<0, Source>},
            {QStringLiteral("KmstStand"), smallNumber<0, Source>},
        } + stampColumns<Source>()};
    return kind;
}

const RowKind<Source>& vehicleFreeFieldsRow()
{
    static const RowKind<Source> kind{
        QStringLiteral("Fahr_Freifelder"),
        QList<Column>{
            {QStringLiteral("FaffFahrzeugID"), vehicleKey, ColumnMeaning::Owner},
        } + stampColumns<Source>()};
    return kind;
}

} // namespace morv
