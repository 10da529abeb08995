#include "AddressRecord.h"

#include "DbRecordset.h"
#include "RecordStamps.h"

namespace morv {

namespace {
constexpr int postcodeWidth = 10;
}

QString postcode(const QString& field)
{
    // The postcode is the one value cut to its column; every other text goes in whole.
    return field.left(postcodeWidth);
}

void writeAddressRecord(DbRecordset& row, const QStringList& fields, qint32 addressKey,
                        qint32 exportKey, const RowContext& context)
{
    DbFields& f = row.fields();
    row.addNew();
    f[QStringLiteral("AdreAddrId")].setValue(int32Value(addressKey));
    f[QStringLiteral("AdreSearchField")].setValue(fields.at(3));
    f[QStringLiteral("AdreStrasse")].setValue(fields.at(8));
    f[QStringLiteral("AdrePlz")].setValue(postcode(fields.at(9)));
    f[QStringLiteral("AdreOrt")].setValue(fields.at(10));
    f[QStringLiteral("AdreWarnstufe")].setValue(int16Value(0));
    f[QStringLiteral("AdreDefPaymentCondition")].setValue(int16Value(0));
    f[QStringLiteral("AdreKontenklassenID")].setValue(int16Value(-10));
    stampNewRow(row, QStringLiteral("Adress"), addressMarker(exportKey), context);
    row.update();
}

} // namespace morv
