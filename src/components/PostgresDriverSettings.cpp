/*
 * Finds psqlODBC by the Driver entry of a connect string, given as a name or as a library path,
 * and sets the program's rollback level in such a string.
 */
#include "PostgresDriverSettings.h"

#include "ConnectString.h"

#include <QFileInfo>

namespace morv {

bool namesPostgresDriver(const QString& odbcConnectString)
{
    const QString driver = ConnectString(odbcConnectString).entry(QStringLiteral("Driver"));
    return driver.contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) ||
           isPostgresDriverLibrary(driver);
}

bool isPostgresDriverLibrary(const QString& driverName)
{
    // Only the file name counts: /usr/lib/psqlodbcw.so matches through psqlodbcw.so.
    return QFileInfo(driverName.trimmed())
        .fileName()
        .startsWith(QLatin1String("psqlodbc"), Qt::CaseInsensitive);
}

QString withPostgresRollbackLevel(const QString& odbcConnectString)
{
    // "A1" is psqlODBC's short name for the same setting.
    QString text = ConnectString(odbcConnectString)
                       .withoutEntries({QStringLiteral("Protocol"), QStringLiteral("A1")});
    // Without the semicolon a remaining "DSN=x" would run into the setting as
    // "DSN=xProtocol=7.4-0".
    if (!text.isEmpty() && !text.trimmed().endsWith(u';'))
        text += u';';
    return text + QLatin1String(postgresRollbackLevel) + u';';
}

} // namespace morv
