#pragma once

#include "OrbCompanies.h"

#include <QString>
#include <cstdio>

namespace morv {

class DbConnection;

// --list-companies: the companies of the stored connect string's Orb database on out, a line
// each with its number, name and whether it has an active staff member. Returns the exit
// status.
int listCompanies(std::FILE* out, std::FILE* err);

// Before a conversion or an undo starts: a company the database does not hold is said once on
// err, with the companies it does hold, and the answer is false. A database that cannot say
// leaves the question to the run.
bool companyIsKnown(DbConnection& connection, qint32 id, std::FILE* err);

// "Mandant 7 gibt es in der Orb-Datenbank nicht; es gibt: 3 Autohaus Nord, …" when the number
// is none of the companies; empty when it is one.
QString unknownCompanyText(qint32 id, const QList<OrbCompany>& companies);

} // namespace morv
