#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace morv {

class DbConnection;

// What a set of lines asks the database about its texts (the markers in CreateBy): which of
// them a column holds, and which of them are the same. Each answer is the database's, made
// with the column's own comparison: SQL Server's usual collations ignore case and trailing
// blanks, so the program cannot tell by itself what a lookup of one line would find. The
// texts come back as given, so the program can find them again exactly.

// For each text that rows hold in the column, the lowest keyColumn of those rows.
QHash<QString, QVariant> lowestKeysHolding(DbConnection& connection, const QString& table,
                                           const QString& column, const QString& keyColumn,
                                           const QStringList& texts);

// For each text, the place of the first text that the column's comparison finds equal to it:
// its own place, unless an earlier text is the same. No value when the database cannot take
// all the texts in one statement.
std::optional<QList<qsizetype>> firstEqualTexts(DbConnection& connection, const QString& table,
                                                const QString& column, const QStringList& texts);

} // namespace morv
