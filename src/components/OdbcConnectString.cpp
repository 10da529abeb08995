#include "OdbcConnectString.h"

#include "AdoConnectString.h"
#include "ConnectString.h"
#include "Failure.h"
#include "OdbcDriverManager.h"
#include "PostgresDriverSettings.h"

namespace morv {

OdbcConnectString odbcConnectStringFor(const QString& stored)
{
    OdbcConnectString odbc;
    odbc.text = stored;
    odbc.secrets = ConnectString(stored).secrets();
    if (const std::optional<AdoConnectString> ado = AdoConnectString::parse(stored)) {
        QString driver;
        if (!ado->isOdbcBridge()) {
            driver = chooseSqlServerDriver(installedOdbcDrivers());
            if (driver.isEmpty()) {
                throw Failure(FailureNumber::NoConnection,
                              QStringLiteral("Kein ODBC-Treiber für SQL Server installiert "
                                             "(gesucht: %1). %2.")
                                  .arg(sqlServerDriversLookedFor().join(QStringLiteral(", ")),
                                       sqlServerDriverInstallHint()));
            }
        }
        odbc.text = ado->toOdbc(driver);
        odbc.loginTimeoutSeconds = ado->loginTimeoutSeconds();
        odbc.secrets += ado->secrets();
    }
    if (namesPostgresDriver(odbc.text))
        odbc.text = withPostgresRollbackLevel(odbc.text);
    for (const QString& secret : ConnectString(odbc.text).secrets()) {
        if (!odbc.secrets.contains(secret))
            odbc.secrets.append(secret);
    }
    // Longest first, so that a form holding another one is masked whole.
    std::stable_sort(odbc.secrets.begin(), odbc.secrets.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
    odbc.secrets.removeDuplicates();
    return odbc;
}

} // namespace morv
