#pragma once

#include "DbConnection.h"
#include "SqlDialect.h"
#include "SqlServerDates.h"
#include "Statement.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QStringList>
#include <functional>
#include <memory>

namespace morv::test {

// SQL Server's answer to the question for every column's type (INFORMATION_SCHEMA.COLUMNS), from
// the embedded engine's catalogue: a varchar(50) there is DATA_TYPE varchar and
// CHARACTER_MAXIMUM_LENGTH 50 in a collation of single bytes, an INTEGER an int.
inline QString columnTypesOnEmbeddedEngine(const QString& sql)
{
    if (!sql.contains(QLatin1String("FROM INFORMATION_SCHEMA.COLUMNS")))
        return sql;
    return QStringLiteral(
        "SELECT m.name, p.name, CASE WHEN instr(p.type, '(') > 0 THEN lower(substr(p.type, 1, "
        "instr(p.type, '(') - 1)) WHEN upper(p.type) = 'INTEGER' THEN 'int' ELSE lower(p.type) "
        "END, CASE WHEN instr(p.type, '(') > 0 THEN CAST(substr(p.type, instr(p.type, '(') + 1) "
        "AS INTEGER) END, CASE WHEN instr(p.type, '(') > 0 THEN 'Latin1_General_CI_AS' END FROM "
        "sqlite_master m, pragma_table_info(m.name) p WHERE m.type = 'table' AND p.cid + 1 > ? "
        "ORDER BY m.name, p.cid");
}

// A statement as SQL Server receives it, kept in the list, and run by the embedded engine in
// that engine's words. A test may turn further texts into the embedded engine's, a query of
// the server's catalogue for one. The texts of a JSON document go into datetime columns as the
// server reads them under its session's date format.
class RecordedStatement : public Statement {
public:
    using Translation = std::function<QString(const QString&)>;

    RecordedStatement(std::unique_ptr<Statement> engine, sqlite3* handle, QStringList& sent,
                      Translation translation = {})
        : engine_(std::move(engine)), handle_(handle), sent_(sent),
          translation_(std::move(translation))
    {
    }

    bool prepare(const QString& sql) override
    {
        sent_.append(sql);
        return engine_->prepare(onEmbeddedEngine(translation_ ? translation_(sql) : sql));
    }
    bool exec(const QVariantList& values) override { return engine_->exec(values); }
    bool next() override { return engine_->next(); }
    QVariant value(int column) const override { return engine_->value(column); }
    QStringList columnNames() const override { return engine_->columnNames(); }
    void finish() override { engine_->finish(); }
    bool hasPendingResults() const override { return engine_->hasPendingResults(); }
    QVariant lastInsertId() const override { return engine_->lastInsertId(); }
    QString errorText() const override { return engine_->errorText(); }
    qint64 rowsAffected() const override { return engine_->rowsAffected(); }
    QString nativeErrorCode() const override { return engine_->nativeErrorCode(); }

private:
    QString onEmbeddedEngine(QString sql) const
    {
        static const QRegularExpression save(QStringLiteral("^SAVE TRANSACTION "));
        static const QRegularExpression rollback(QStringLiteral("^ROLLBACK TRANSACTION "));
        static const QRegularExpression hints(QStringLiteral(R"( WITH \([A-Z, ]+\))"));
        if (sql == QLatin1String("IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION"))
            return QStringLiteral("ROLLBACK");
        if (sql.startsWith(QLatin1String("SET DEADLOCK_PRIORITY ")))
            return QStringLiteral("SELECT 1");
        sql = columnTypesOnEmbeddedEngine(sql);
        sql = namedValueColumns(sql);
        // SQLite reads LEFT and RIGHT as joins only.
        static const QRegularExpression textEnds(QStringLiteral(R"(\b(LEFT|RIGHT)\()"));
        sql.replace(textEnds, QStringLiteral("sqlserver_\\1("));
        sql = fromOpenJson(sql);
        sql.replace(save, QStringLiteral("SAVEPOINT "));
        sql.replace(rollback, QStringLiteral("ROLLBACK TO SAVEPOINT "));
        sql.remove(hints);
        return rewriteForDialect(sql, SqlDialect::Sqlite);
    }

    // SQLite names the columns of a VALUES list itself: "(VALUES …) AS v (t, c)" as
    // "(SELECT column1 AS t, column2 AS c FROM (VALUES …)) AS v".
    static QString namedValueColumns(QString sql)
    {
        static const QRegularExpression values(
            QStringLiteral(R"(\(VALUES (.*?)\) AS v \((\w+(?:, \w+)*)\))"));
        for (QRegularExpressionMatch m = values.match(sql); m.hasMatch(); m = values.match(sql)) {
            QStringList columns;
            const QStringList names = m.captured(2).split(QStringLiteral(", "));
            for (qsizetype i = 0; i < names.size(); ++i)
                columns << QStringLiteral("column%1 AS %2").arg(i + 1).arg(names.at(i));
            sql.replace(m.capturedStart(), m.capturedLength(),
                        QStringLiteral("(SELECT %1 FROM (VALUES %2)) AS v")
                            .arg(columns.join(QStringLiteral(", ")), m.captured(1)));
        }
        return sql;
    }

    // Rows from a JSON document: each column's path in the document read by json_extract, the
    // text for a datetime column converted as the server converts it.
    QString fromOpenJson(const QString& sql) const
    {
        static const QRegularExpression insert(QStringLiteral(
            R"(^(INSERT INTO \[(\w+)\] \([^)]*\)) SELECT .*? FROM OPENJSON\(CAST\(\? AS )"
            R"(nvarchar\(max\)\)\) WITH \((.*)\)$)"));
        static const QRegularExpression path(QStringLiteral(R"('\$\.(\w+)')"));
        const QRegularExpressionMatch m = insert.match(sql);
        if (!m.hasMatch())
            return sql;
        const QStringList dates = dateTimeColumns(handle_, m.captured(2));
        QStringList values;
        for (const QRegularExpressionMatch& p : path.globalMatch(m.captured(3))) {
            const QString value = QStringLiteral("json_extract(value, '$.%1')").arg(p.captured(1));
            values << (dates.contains(p.captured(1), Qt::CaseInsensitive)
                           ? QStringLiteral("sqlserver_datetime(%1)").arg(value)
                           : value);
        }
        return m.captured(1) + QStringLiteral(" SELECT ") + values.join(QStringLiteral(", ")) +
               QStringLiteral(" FROM json_each(?)");
    }

    std::unique_ptr<Statement> engine_;
    sqlite3* handle_;
    QStringList& sent_;
    Translation translation_;
};

// An embedded database file reached as a SQL Server connection: every statement in SQL Server's
// words goes to sent and is run by the embedded engine, its transaction commands among them.
// The server's login has the language of a German server, Deutsch, unless a test says
// otherwise: it reads yyyy-MM-dd as year-day-month.
inline std::unique_ptr<DbConnection>
sqlServerConnection(const QString& file, QStringList& sent,
                    RecordedStatement::Translation translation = {},
                    DateFormat dateFormat = DateFormat::Dmy)
{
    const QString name = QStringLiteral("as-sql-server");
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(file);
    if (!db.open())
        return nullptr;
    auto server = std::make_unique<DbConnection>(name, SqlDialect::SqlServer, QStringList(),
                                                 QStringLiteral("SQL Server"));
    server->setStrictResults(true);
    sqlite3* const handle = *static_cast<sqlite3* const*>(db.driver()->handle().constData());
    addSqlServerDateTime(handle, dateFormat);
    server->setStatementFactory([name, handle, &sent, translation] {
        return std::make_unique<RecordedStatement>(
            Statement::create(QSqlDatabase::database(name), handle), handle, sent, translation);
    });
    return server;
}

} // namespace morv::test
