#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace morv {

// The setting a workshop's Orb PC holds is an ADO connect string for one of Microsoft's OLE DB
// providers of SQL Server ("Provider=SQLOLEDB;Server=…;Database=…;UID=…;PWD=…;"). ODBC knows
// none of them: such a string is turned into one for a SQL Server driver of the machine,
// keyword by keyword.
class AdoConnectString {
public:
    // Null unless the text names one of the SQL Server providers (with or without a version
    // suffix such as ".1"), or the ODBC bridge MSDASQL.
    static std::optional<AdoConnectString> parse(const QString& text);

    // The provider as named, upper case, without its version suffix.
    const QString& provider() const { return provider_; }
    // MSDASQL carries an ODBC string already: it needs no SQL Server driver.
    bool isOdbcBridge() const;

    // The ODBC connect string for the named driver ("ODBC Driver 18 for SQL Server",
    // "FreeTDS", …; ignored for the ODBC bridge).
    QString toOdbc(const QString& driver) const;
    // The login timeout in seconds the string asks for ("Connect Timeout"), which ODBC takes as
    // a connection attribute rather than a keyword; 0 when none.
    int loginTimeoutSeconds() const { return loginTimeout_; }
    // The password values as the ADO string holds them, quotes removed.
    QStringList secrets() const;

private:
    struct Entry {
        QString name;
        QString value;
    };
    QString provider_;
    QList<Entry> entries_;
    int loginTimeout_ = 0;
};

// The SQL Server drivers looked for, best first, and the one of them the machine has.
QStringList sqlServerDriversLookedFor();
QString chooseSqlServerDriver(const QStringList& installedDrivers);
// How to get one, for the start-up failure when none is installed.
QString sqlServerDriverInstallHint();

} // namespace morv
