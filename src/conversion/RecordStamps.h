#pragma once

#include "RowContext.h"

#include <QString>

namespace morv {

class DbRecordset;

inline constexpr const char* changeByText = "MORVELAN2ORB";

// "/417/": the export key in number format "0". Marks every address-side row but the
// company link; later runs and the vehicle owner lookup recognise an address by it.
QString addressMarker(qint32 exportKey);
// "/3/417/": company and export key, the marker of a company link.
QString companyLinkMarker(qint32 companyId, qint32 exportKey);

// The five stamp columns, one at a time, for steps that set them in an order of their own.
void setCreateDate(DbRecordset& row, const RowContext& context);
void setCreateBy(DbRecordset& row, const QString& marker);
void setChangeDate(DbRecordset& row, const RowContext& context);
void setChangeBy(DbRecordset& row);
void setRecordId(DbRecordset& row, const QString& table, const RowContext& context);

// All five in the usual order: CreateDate, CreateBy, ChangeDate, ChangeBy, RecordID.
void stampNewRow(DbRecordset& row, const QString& table, const QString& marker,
                 const RowContext& context);

} // namespace morv
