#include "TestDatabase.h"

#include "ConnectionFactory.h"
#include "DbConnection.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <atomic>
#include <stdexcept>

namespace morv::test {

namespace {
[[noreturn]] void fail(const QString& what)
{
    qFatal("%s", qPrintable(what));
}
} // namespace

TestDatabase::TestDatabase()
{
    static std::atomic<int> counter{0};
    checkName_ = QStringLiteral("check-%1").arg(++counter);
    path_ = dir_.filePath(QStringLiteral("orb.db"));
    QFile schemaFile(QStringLiteral(MORV_SCHEMA_FILE));
    if (!schemaFile.open(QIODevice::ReadOnly))
        fail(QStringLiteral("schema not readable: ") + schemaFile.fileName());
    QString schema;
    for (const QString& line : QString::fromUtf8(schemaFile.readAll()).split(u'\n')) {
        if (!line.trimmed().startsWith(QStringLiteral("--")))
            schema += line + u'\n';
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), checkName_);
    db.setDatabaseName(path_);
    if (!db.open())
        fail(QStringLiteral("cannot create test database"));
    for (const QString& statement : schema.split(u';')) {
        if (statement.trimmed().isEmpty())
            continue;
        QSqlQuery q(db);
        if (!q.exec(statement))
            fail(QStringLiteral("schema statement failed: %1 %2")
                     .arg(statement, q.lastError().text()));
    }
}

TestDatabase::~TestDatabase()
{
    {
        QSqlDatabase db = QSqlDatabase::database(checkName_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(checkName_);
}

QString TestDatabase::connectString() const
{
    return QStringLiteral("Provider=SQLite;Server=(local);Database=%1;").arg(path_);
}

std::unique_ptr<DbConnection> TestDatabase::open() const
{
    ConnectionFactory factory;
    auto connection = factory.openConnection(connectString(), 0, 0, QString());
    // Every test keeps the rule a server without multiple active result sets enforces.
    connection->setStrictResults(true);
    return connection;
}

void TestDatabase::exec(const QString& sql, const QVariantList& parameters) const
{
    QSqlQuery q(QSqlDatabase::database(checkName_));
    q.prepare(sql);
    for (const QVariant& p : parameters)
        q.addBindValue(p);
    if (!q.exec())
        QTest::qFail(qPrintable(QStringLiteral("%1: %2").arg(sql, q.lastError().text())), __FILE__,
                     __LINE__);
}

QList<QVariantList> TestDatabase::rows(const QString& sql, const QVariantList& parameters) const
{
    QSqlQuery q(QSqlDatabase::database(checkName_));
    q.prepare(sql);
    for (const QVariant& p : parameters)
        q.addBindValue(p);
    QList<QVariantList> result;
    if (!q.exec()) {
        QTest::qFail(qPrintable(QStringLiteral("%1: %2").arg(sql, q.lastError().text())), __FILE__,
                     __LINE__);
        return result;
    }
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < q.record().count(); ++i)
            row.append(q.isNull(i) ? QVariant() : q.value(i));
        result.append(row);
    }
    return result;
}

QVariant TestDatabase::scalar(const QString& sql, const QVariantList& parameters) const
{
    const QList<QVariantList> r = rows(sql, parameters);
    return r.isEmpty() || r.first().isEmpty() ? QVariant() : r.first().first();
}

int TestDatabase::count(const QString& table) const
{
    return scalar(QStringLiteral("SELECT COUNT(*) FROM [%1]").arg(table)).toInt();
}

void TestDatabase::addCompany(int id, const QString& description) const
{
    exec(QStringLiteral("INSERT INTO Company (CompCompId, CompDescription1) VALUES (?, ?)"),
         {id, description});
}

void TestDatabase::addStaff(int staffId, int companyId, bool active) const
{
    exec(QStringLiteral("INSERT INTO Staff (StafStaffID, StafCompId, StafActive, StafName) "
                        "VALUES (?, ?, ?, 'Meister')"),
         {staffId, companyId, active ? 1 : 0});
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace morv::test
