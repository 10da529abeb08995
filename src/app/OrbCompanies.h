#pragma once

#include <QList>
#include <QString>

namespace morv {

class DbConnection;

// A company of the Orb database, as a person chooses it for a run.
struct OrbCompany {
    qint32 id = 0;
    QString name;
    // A run for it finds its default staff member.
    bool hasActiveStaff = false;
};

// Every company, in the order of its number. Throws a Failure when the database cannot say.
QList<OrbCompany> readCompanies(DbConnection& connection);

} // namespace morv
