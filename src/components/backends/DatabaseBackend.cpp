#include "DatabaseBackend.h"

#include "DbConnection.h"
#include "EmbeddedBackend.h"
#include "PostgresBackend.h"
#include "SqlServerBackend.h"
#include "SqliteBackend.h"
#include "Statement.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>

namespace morv {

std::unique_ptr<DatabaseBackend> DatabaseBackend::create(SqlDialect dialect, bool embedded,
                                                         ::sqlite3* handle)
{
    switch (dialect) {
    case SqlDialect::SqlServer:
        return std::make_unique<SqlServerBackend>();
    case SqlDialect::PostgreSql:
        return std::make_unique<PostgresBackend>();
    case SqlDialect::Sqlite:
        break;
    }
    if (embedded)
        return std::make_unique<EmbeddedBackend>(handle);
    return std::make_unique<SqliteBackend>();
}

DatabaseBackend::DriverDatabase DatabaseBackend::databaseBehindDriver(const QSqlDatabase& db)
{
    switch (db.driver()->dbmsType()) {
    case QSqlDriver::PostgreSQL:
        return {SqlDialect::PostgreSql, true};
    case QSqlDriver::MSSqlServer:
        return {SqlDialect::SqlServer, true};
    default:
        break;
    }
    QSqlQuery probe(db);
    if (probe.exec(QStringLiteral("SELECT sqlite_version()")) && probe.next())
        return {SqlDialect::Sqlite, false};
    return {SqlDialect::SqlServer, false};
}

QString rewriteForDialect(const QString& sql, SqlDialect dialect)
{
    switch (dialect) {
    case SqlDialect::SqlServer:
        return SqlServerBackend::rewrite(sql);
    case SqlDialect::PostgreSql:
        return PostgresBackend::rewrite(sql);
    case SqlDialect::Sqlite:
        break;
    }
    return SqliteBackend::rewrite(sql);
}

QString DatabaseBackend::textParameter(int) const
{
    return QStringLiteral("?");
}

QString DatabaseBackend::quotedName(const QString& name) const
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QString DatabaseBackend::lockWaitSetting(int) const
{
    return QString();
}

QString DatabaseBackend::unstorableText(const QString&) const
{
    return QString();
}

void DatabaseBackend::beginTransaction(DbConnection& connection)
{
    connection.beginByDriver();
}

void DatabaseBackend::commitTransaction(DbConnection& connection)
{
    connection.commitByDriver();
}

void DatabaseBackend::rollbackTransaction(DbConnection& connection)
{
    connection.rollbackByDriver();
}

void DatabaseBackend::rollbackOnClose(QSqlDatabase& db) noexcept
{
    db.rollback();
}

QString DatabaseBackend::savepointCommand(const QString& name) const
{
    return QStringLiteral("SAVEPOINT ") + name;
}

QString DatabaseBackend::rollbackToSavepointCommand(const QString& name) const
{
    return QStringLiteral("ROLLBACK TO SAVEPOINT ") + name;
}

void DatabaseBackend::releaseSavepoint(DbConnection& connection, const QString& name)
{
    runControl(connection, QStringLiteral("RELEASE SAVEPOINT ") + name);
}

QStringList DatabaseBackend::tableLocks(const QStringList&) const
{
    return {};
}

QVariant DatabaseBackend::listValue(const QVariantList&) const
{
    return QVariant();
}

QString DatabaseBackend::inList(qsizetype n, const QString& placeholder, const QVariantList&) const
{
    // Made for every set: appended in place, without a text for each placeholder.
    QString sql;
    sql.reserve(n * (placeholder.size() + 1) + 6);
    sql += QLatin1String(" IN (");
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0)
            sql += u',';
        sql += placeholder;
    }
    sql += u')';
    return sql;
}

QString DatabaseBackend::textTable(qsizetype rows, bool withPlaces, int width) const
{
    return QStringLiteral("(VALUES %1) AS v (m%2)")
        .arg(valueRows(rows, withPlaces, textParameter(width)),
             withPlaces ? QStringLiteral(", i") : QString());
}

QString DatabaseBackend::valueRows(qsizetype rows, bool withPlaces, const QString& placeholder)
{
    // Made for every set: appended in place, without a text for each row.
    QString values;
    values.reserve(rows * (placeholder.size() + (withPlaces ? 10 : 3)));
    for (qsizetype i = 0; i < rows; ++i) {
        if (i > 0)
            values += u',';
        values += u'(';
        values += placeholder;
        if (withPlaces) {
            values += QLatin1String(", ");
            values += QString::number(i);
        }
        values += u')';
    }
    return values;
}

QString DatabaseBackend::namesTable(const QList<std::pair<QString, QString>>& columns,
                                    bool lowerCase)
{
    QStringList rows;
    for (const auto& [table, column] : columns) {
        rows << QStringLiteral("('%1', '%2')")
                    .arg(lowerCase ? table.toLower() : table,
                         lowerCase ? column.toLower() : column);
    }
    return QStringLiteral("(VALUES %1) AS v (t, c)").arg(rows.join(QStringLiteral(", ")));
}

QString DatabaseBackend::tablesTable(const QStringList& tables, bool lowerCase)
{
    QStringList rows;
    for (const QString& table : tables)
        rows << QStringLiteral("('%1')").arg(lowerCase ? table.toLower() : table);
    return QStringLiteral("(VALUES %1) AS v (t)").arg(rows.join(QStringLiteral(", ")));
}

CatalogueQuery DatabaseBackend::rowCounts(const QStringList& tables) const
{
    // The program's own names, unquoted as every statement of the program names them.
    QStringList counts;
    for (const QString& table : tables)
        counts << QStringLiteral("SELECT '%1', COUNT(*) FROM %1").arg(table);
    return {counts.join(QStringLiteral(" UNION ALL ")), {}};
}

std::optional<CatalogueQuery>
DatabaseBackend::tableRights(const QList<std::pair<QString, QString>>&) const
{
    return std::nullopt;
}

QString DatabaseBackend::betweenSlashes(const QString& column) const
{
    return QStringLiteral("LEFT(%1, 1) = '/' AND RIGHT(%1, 1) = '/'").arg(column);
}

std::optional<qint64> DatabaseBackend::declaredWidth(const QVariant& width)
{
    bool ok = false;
    const qint64 n = width.toLongLong(&ok);
    if (width.isNull() || !ok || n < 1)
        return std::nullopt;
    return n;
}

void DatabaseBackend::runControl(DbConnection& connection, const QString& sql)
{
    connection.runControl(sql);
}

void DatabaseBackend::deferControl(DbConnection& connection, const QString& sql)
{
    connection.deferControl(sql);
}

std::unique_ptr<Statement> DatabaseBackend::makeStatement(const DbConnection& connection)
{
    return connection.makeStatement();
}

bool DatabaseBackend::runHousekeeping(DbConnection& connection, const QString& sql) noexcept
{
    try {
        beforeHousekeeping(connection, sql);
        QSqlQuery query(connection.db_);
        if (!query.exec(sql))
            return false;
        ++connection.statementCount_;
        return true;
    } catch (...) {
        return false;
    }
}

std::optional<QList<QStringList>> DatabaseBackend::housekeepingRows(DbConnection& connection,
                                                                    const QString& sql) noexcept
{
    try {
        beforeHousekeeping(connection, sql);
        QSqlQuery query(connection.db_);
        query.setForwardOnly(true);
        if (!query.exec(sql))
            return std::nullopt;
        ++connection.statementCount_;
        QList<QStringList> rows;
        while (query.next()) {
            QStringList row;
            for (int i = 0; i < query.record().count(); ++i)
                row.append(query.value(i).toString());
            rows.append(row);
        }
        return rows;
    } catch (...) {
        return std::nullopt;
    }
}

void DatabaseBackend::beforeHousekeeping(DbConnection& connection, const QString& sql) noexcept
{
    connection.beforeHousekeeping(sql);
}

QSqlDatabase& DatabaseBackend::database(DbConnection& connection)
{
    return connection.db_;
}

} // namespace morv
