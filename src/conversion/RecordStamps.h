#pragma once

#include "Clock.h"
#include "RowKind.h"

#include <QString>

namespace morv {

inline constexpr const char* changeByText = "MORVELAN2ORB";

// "/417/": the export key in number format "0". Marks every address-side row but the
// company link; later runs and the vehicle owner lookup recognise an address by it.
QString addressMarker(qint32 exportKey);
// "/3/417/": company and export key, the marker of a company link.
QString companyLinkMarker(qint32 companyId, qint32 exportKey);

// The stamp columns of a new row, one at a time for kinds that set them in an order of their
// own. The source has the row's marker and a clock: a row alone reads the clock for each stamp,
// the rows of a set read it once.
template <typename Source> ColumnValue<Source> createDateColumn()
{
    return {QStringLiteral("CreateDate"),
            [](const Source& row) { return QVariant(row.clock.now()); }};
}
// The row's marker, made of the export fields the source names.
template <typename Source> ColumnValue<Source> createByColumn()
{
    return {QStringLiteral("CreateBy"), [](const Source& row) { return QVariant(row.marker); },
            ColumnMeaning::Value, Source::markerFields(), Source::markerExtraLength};
}
template <typename Source> ColumnValue<Source> changeDateColumn()
{
    return {QStringLiteral("ChangeDate"),
            [](const Source& row) { return QVariant(row.clock.now()); }};
}
template <typename Source> ColumnValue<Source> changeByColumn()
{
    return {QStringLiteral("ChangeBy"), [](const Source&) {
                static const QVariant name = QString::fromLatin1(changeByText);
                return name;
            }};
}

// All five in the usual order: CreateDate, CreateBy, ChangeDate, ChangeBy, RecordID.
template <typename Source> QList<ColumnValue<Source>> stampColumns()
{
    return {createDateColumn<Source>(), createByColumn<Source>(), changeDateColumn<Source>(),
            changeByColumn<Source>(), recordIdColumn<Source>()};
}

} // namespace morv
