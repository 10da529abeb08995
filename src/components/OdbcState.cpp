#include "OdbcState.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

#include <iterator>

namespace morv {

QString odbcSqlState(const QVariant& statementHandle)
{
    // Qt's ODBC driver hands out its SQLHANDLE, a void* to the type system.
    if (!statementHandle.isValid() || statementHandle.metaType() != QMetaType::fromType<void*>())
        return {};
    const SQLHANDLE statement = *static_cast<const SQLHANDLE*>(statementHandle.constData());
    if (!statement)
        return {};
    SQLWCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
    SQLINTEGER nativeError = 0;
    SQLWCHAR message[8];
    SQLSMALLINT length = 0;
    // The message is not wanted here: cut short, the record still gives its SQLSTATE.
    const SQLRETURN result = SQLGetDiagRecW(SQL_HANDLE_STMT, statement, 1, state, &nativeError,
                                            message, SQLSMALLINT(std::size(message)), &length);
    if (!SQL_SUCCEEDED(result))
        return {};
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(state), SQL_SQLSTATE_SIZE);
}

} // namespace morv
