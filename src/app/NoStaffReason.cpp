#include "NoStaffReason.h"

#include "DbConnection.h"
#include "DbRecordset.h"
#include "Failure.h"

namespace morv {

QString whyNoStaff(DbConnection& connection, qint32 companyId)
{
    try {
        const auto company = connection.openRecordset(
            QStringLiteral("Select CompCompId from Company where CompCompId=?"),
            QVariantList{companyId});
        const bool known = !company->isEof();
        company->close();
        return known ? QStringLiteral("Mandant %1 hat keinen aktiven Mitarbeiter.").arg(companyId)
                     : QStringLiteral("Mandant %1 gibt es in der Orb-Datenbank nicht.")
                           .arg(companyId);
    } catch (const Failure&) {
        return QString();
    }
}

} // namespace morv
