#include "FailureKinds.h"

#include "Failure.h"

namespace morv {

void classifyDatabaseFailure(Failure& failure, SqlDialect dialect, bool embedded,
                             const QString& nativeCode, const QString& sqlState)
{
    if (embedded)
        return;
    switch (dialect) {
    case SqlDialect::SqlServer:
        if (nativeCode == QLatin1String("1205") || sqlState == QLatin1String("40001"))
            failure.setLockConflict(true).setEffect(FailureEffect::TransactionLost);
        else if (nativeCode == QLatin1String("1222"))
            failure.setLockConflict(true);
        break;
    case SqlDialect::PostgreSql:
        failure.setEffect(FailureEffect::TransactionAborted);
        if (sqlState == QLatin1String("40P01") || sqlState == QLatin1String("55P03"))
            failure.setLockConflict(true);
        break;
    case SqlDialect::Sqlite:
        break;
    }
}

} // namespace morv
