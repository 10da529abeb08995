#include "SqlServerDates.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>
#include <sqlite3.h>

namespace morv::test {

namespace {

// SQL Server's messages 241 and 242.
const QString unreadable =
    QStringLiteral("Conversion failed when converting date and/or time from character string.");
const QString outOfRange = QStringLiteral("The conversion of a nvarchar data type to a datetime "
                                          "data type resulted in an out-of-range value.");

// A time of day after the date: hh:mm, hh:mm:ss or hh:mm:ss.fff.
constexpr const char* timeOfDay = R"((\d{1,2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3}))?)?)";

std::optional<QTime> timeFrom(const QRegularExpressionMatch& m, int first)
{
    if (m.captured(first).isEmpty())
        return QTime(0, 0);
    const int ms =
        m.captured(first + 3).isEmpty() ? 0 : m.captured(first + 3).leftJustified(3, u'0').toInt();
    const QTime time(m.captured(first).toInt(), m.captured(first + 1).toInt(),
                     m.captured(first + 2).toInt(), ms);
    return time.isValid() ? std::optional<QTime>(time) : std::nullopt;
}

} // namespace

std::optional<QString> sqlServerDateTime(const QString& text, DateFormat format, QString* error)
{
    static const QRegularExpression unseparated(
        QStringLiteral(R"(^(\d{4})(\d{2})(\d{2})(?: %1)?$)").arg(QLatin1String(timeOfDay)));
    static const QRegularExpression iso(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})T%1$)").arg(QLatin1String(timeOfDay)));
    static const QRegularExpression yearFirst(
        QStringLiteral(R"(^(\d{4})[-/.](\d{1,2})[-/.](\d{1,2})(?: %1)?$)")
            .arg(QLatin1String(timeOfDay)));
    static const QRegularExpression yearLast(
        QStringLiteral(R"(^(\d{1,2})[-/.](\d{1,2})[-/.](\d{4})(?: %1)?$)")
            .arg(QLatin1String(timeOfDay)));
    const QString trimmed = text.trimmed();
    int year = 0;
    int month = 0;
    int day = 0;
    QRegularExpressionMatch m;
    if ((m = unseparated.match(trimmed)).hasMatch() || (m = iso.match(trimmed)).hasMatch()) {
        year = m.captured(1).toInt();
        month = m.captured(2).toInt();
        day = m.captured(3).toInt();
    } else if ((m = yearFirst.match(trimmed)).hasMatch()) {
        // The year first: the rest as the format orders day and month.
        year = m.captured(1).toInt();
        month = m.captured(format == DateFormat::Dmy ? 3 : 2).toInt();
        day = m.captured(format == DateFormat::Dmy ? 2 : 3).toInt();
    } else if ((m = yearLast.match(trimmed)).hasMatch()) {
        year = m.captured(3).toInt();
        month = m.captured(format == DateFormat::Dmy ? 2 : 1).toInt();
        day = m.captured(format == DateFormat::Dmy ? 1 : 2).toInt();
    } else {
        if (error)
            *error = unreadable;
        return std::nullopt;
    }
    const QDate date(year, month, day);
    const std::optional<QTime> time = timeFrom(m, 4);
    if (!date.isValid() || year < 1753 || !time) {
        if (error)
            *error = outOfRange;
        return std::nullopt;
    }
    QString stored = date.toString(QStringLiteral("yyyy-MM-dd"));
    if (!m.captured(4).isEmpty()) {
        stored += time->toString(QStringLiteral(" HH:mm:ss"));
        if (time->msec() != 0)
            stored += time->toString(QStringLiteral(".zzz"));
    }
    return stored;
}

namespace {

void readDateTime(sqlite3_context* context, int, sqlite3_value** arguments)
{
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto format = DateFormat(reinterpret_cast<intptr_t>(sqlite3_user_data(context)));
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(arguments[0])),
                          sqlite3_value_bytes(arguments[0]));
    QString error;
    const std::optional<QString> stored = sqlServerDateTime(text, format, &error);
    if (!stored) {
        sqlite3_result_error(context, error.toUtf8().constData(), -1);
        return;
    }
    const QByteArray bytes = stored->toUtf8();
    sqlite3_result_text(context, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

} // namespace

void addSqlServerDateTime(sqlite3* engine, DateFormat format)
{
    sqlite3_create_function_v2(engine, "sqlserver_datetime", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                               reinterpret_cast<void*>(intptr_t(format)), readDateTime, nullptr,
                               nullptr, nullptr);
}

QStringList dateTimeColumns(sqlite3* engine, const QString& table)
{
    QStringList columns;
    sqlite3_stmt* statement = nullptr;
    const QByteArray name = table.toUtf8();
    if (sqlite3_prepare_v2(engine,
                           "SELECT name FROM pragma_table_info(?1) WHERE lower(type) = 'datetime'",
                           -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_bind_text(statement, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT) ==
            SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW)
            columns << QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    sqlite3_finalize(statement);
    return columns;
}

} // namespace morv::test
