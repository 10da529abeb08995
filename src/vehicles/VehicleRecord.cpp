#include "VehicleRecord.h"

#include "DbRecordset.h"
#include "ExportLine.h"
#include "IdGenerator.h"
#include "RecordStamps.h"

namespace morv {

MakeAndType splitMakeAndType(const QString& field)
{
    const qsizetype blank = field.indexOf(u' ');
    if (blank < 0)
        return {field, QStringLiteral("")};
    return {field.left(blank), field.mid(blank + 1)};
}

void writeVehicleRecord(DbRecordset& row, const QStringList& fields, const QString& marker,
                        VehicleLineContext& line)
{
    const MakeAndType split = splitMakeAndType(fields.at(2));
    DbFields& f = row.fields();
    row.addNew();
    f[QStringLiteral("FahrFahrzeugID")].setValue(
        int32Value(line.rows.ids.newId(line.rows.connection, QStringLiteral("Fahrzeuge"),
                                       QStringLiteral("FahrFahrzeugID"), 0, 0)));
    f[QStringLiteral("FahrArt")].setValue(int16Value(vehicleKind));
    f[QStringLiteral("FahrHersteller")].setValue(split.make);
    f[QStringLiteral("FahrTyp")].setValue(split.type);
    // ConvertDate answers 1 January 1950 for what it cannot read; that date stands for none.
    const QDate firstRegistration = convertDate(fields.at(5), line.interaction);
    if (firstRegistration == noDate())
        f[QStringLiteral("FahrEZ")].setNull();
    else
        f[QStringLiteral("FahrEZ")].setValue(firstRegistration);
    f[QStringLiteral("FahrFahrgestellNummer")].setValue(fields.at(4));
    f[QStringLiteral("FahrFarbe")].setValue(fields.at(3));
    stampNewRow(row, QStringLiteral("Fahrzeuge"), marker, line.rows);
    row.update();
}

} // namespace morv
