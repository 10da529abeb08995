#pragma once

#include <QString>
#include <QStringList>
#include <optional>

struct sqlite3;

namespace morv::test {

// The session's date format on SQL Server, which the login's language sets: mdy for
// us_english, dmy for Deutsch (SET LANGUAGE Deutsch, SET DATEFORMAT dmy).
enum class DateFormat { Mdy, Dmy };

// A text converted to datetime as SQL Server converts it under the date format: yyyyMMdd and
// ISO 8601 with a T are read the same under every format, yyyy-MM-dd (with or without a time
// after a blank) by the format, year-day-month under dmy. The result in the embedded engine's
// stored form (yyyy-MM-dd, with HH:mm:ss where the text has a time); no value, with the
// server's message in error, where the server refuses the text.
std::optional<QString> sqlServerDateTime(const QString& text, DateFormat format, QString* error);

// Makes sqlserver_datetime(text) known to the embedded engine, which converts as above and
// fails the statement where the server would.
void addSqlServerDateTime(sqlite3* engine, DateFormat format);

// The columns of the table that are datetime on SQL Server.
QStringList dateTimeColumns(sqlite3* engine, const QString& table);

} // namespace morv::test
