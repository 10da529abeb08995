#pragma once

#include <QString>
#include <QVariantList>

namespace morv {

// The program's query texts are written for SQL Server. Where the database reached is
// SQLite or PostgreSQL, the few constructs they lack are rewritten (TOP n becomes LIMIT n;
// for PostgreSQL square brackets around names go, which it does not read); SQL Server gets the
// text unchanged.
enum class SqlDialect { SqlServer, Sqlite, PostgreSql };

// The text as a database of the dialect reads it (each backend's inDialect).
QString rewriteForDialect(const QString& sql, SqlDialect dialect);

// "SELECT TOP n rest" as "SELECT rest LIMIT n"; any other text as it is.
QString topAsLimit(const QString& sql);
// The text without the square brackets around names; a bracket inside a quoted text stays.
QString withoutBrackets(const QString& sql);

// The one table a SELECT reads from, or the bare table name itself; empty when the source
// is neither.
QString sourceTable(const QString& source);

// Turns the literal values a statement compares with ("= 4711", "='/417/'", "<>0") into
// placeholders and appends their values, so that statements differing only in a key share one
// prepared statement. textPlaceholder stands in for a text value. Names in brackets or
// quotes and literals elsewhere stay as they are.
QString parameterizeLiterals(const QString& sql, QVariantList& values,
                             const QString& textPlaceholder);

// True when the source is a bare table name rather than a statement.
bool isBareTableName(const QString& source);

} // namespace morv
