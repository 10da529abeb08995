#pragma once

#include <QString>
#include <cstdio>

namespace morv {

// Makes a new embedded Orb database for trying the program out: the schema of
// schema/orb.sqlite.sql, the company with an active staff member, so that a conversion finds
// what it looks up at its start. A file that exists is refused and left as it is. On success
// the connect string of the new database goes to out, alone on its line, for
// --store-connect-string; what was made goes to err. Returns the exit status.
int createDatabase(const QString& file, qint32 companyId, const QString& companyName,
                   std::FILE* out, std::FILE* err);

// The description a company gets when none is given.
QString defaultCompanyName(qint32 companyId);

inline constexpr qint32 trialStaffId = 1;

} // namespace morv
