#pragma once

#include <QList>
#include <QString>
#include <utility>

struct sqlite3;

namespace morv::test {

// What the modelled SQL Server says of itself and of its login.
struct SqlServerModel {
    QString productVersion = QStringLiteral("16.0.4105.2");
    QString edition = QStringLiteral("Standard Edition (64-bit)");
    QString database = QStringLiteral("Orb");
    QString login = QStringLiteral("orb");
    int compatibilityLevel = 150;
    // A text column's collation; one declared COLLATE NOCASE on the embedded engine compares
    // without regard to case, as the server's usual collations do.
    QString collation = QStringLiteral("Latin1_General_BIN2");
    QString caseInsensitiveCollation = QStringLiteral("Latin1_General_CI_AS");
    // The rights the login lacks: table and right.
    QList<std::pair<QString, QString>> denied;
    bool mayTakeApplicationLock = true;
};

// SQL Server's catalogue on the embedded engine, for the stand-in: the views of the sys schema
// the program reads (tables, columns, triggers, check_constraints, foreign_key_columns,
// partitions, databases), made from the embedded catalogue as it stands when this is called, and
// the server's functions over them and over its login (OBJECT_ID, OBJECT_NAME, COL_NAME,
// SCHEMA_ID, SCHEMA_NAME, OBJECT_SCHEMA_NAME, COLUMNPROPERTY, COLLATIONPROPERTY, SERVERPROPERTY,
// DB_ID, DB_NAME, SUSER_SNAME, HAS_PERMS_BY_NAME) and its text functions LEFT and RIGHT. So the
// program's queries run in SQL Server's words. False, with the reason in error, where the
// engine refuses.
bool addSqlServerCatalogue(sqlite3* engine, const SqlServerModel& model, QString* error);

} // namespace morv::test
