#pragma once

#include <QString>

namespace morv {

// The program's query texts are written for SQL Server. Where the database reached is
// SQLite, the few constructs SQLite lacks are rewritten; SQL Server gets the text unchanged.
enum class SqlDialect { SqlServer, Sqlite };

QString rewriteForDialect(const QString& sql, SqlDialect dialect);

// The one table a SELECT reads from, or the bare table name itself; empty when the source
// is neither.
QString sourceTable(const QString& source);

// True when the source is a bare table name rather than a statement.
bool isBareTableName(const QString& source);

} // namespace morv
