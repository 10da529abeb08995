#pragma once

#include <QString>

namespace morv {

class DbConnection;

// Why no default staff member was found: the company is not in Orb, or has no active staff.
// Empty when that cannot be told; the run's own log line has said what matters.
QString whyNoStaff(DbConnection& connection, qint32 companyId);

} // namespace morv
