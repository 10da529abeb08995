#pragma once

#include <QCryptographicHash>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>
#include <memory>

namespace morv {
class DbConnection;
}

namespace morv::test {

// A fresh Orb database with its own Qt connection for setting up rows and checking what the
// program stored, and a temporary folder beside it. By default an embedded database made from
// schema/orb.sqlite.sql in that folder; with MORV_TEST_SERVER naming the state folder of a
// PostgreSQL test bed (tests/server/pg-bed.sh), a database of that server made from its
// template (schema/orb.postgres.sql), reached through ODBC as the program reaches it.
class TestDatabase {
public:
    // How the database compares the import markers in CreateBy: exactly, or without regard to
    // case, as SQL Server's usual collations do (COLLATE NOCASE on the embedded engine, a
    // nondeterministic ICU collation on PostgreSQL).
    enum class Markers { Exact, CaseInsensitive };

    explicit TestDatabase(Markers markers = Markers::Exact);
    ~TestDatabase();

    // True when the tests run against the PostgreSQL test bed.
    static bool onServer();

    // The embedded database's file; on the server, the database's name.
    QString path() const { return path_; }
    QString folder() const { return dir_.path(); }
    QString connectString() const;
    std::unique_ptr<DbConnection> open() const;
    // On the server: the arguments of psql for a connection of its own to the database, as the
    // server's superuser, which may set what a client may not (deadlock_timeout).
    QStringList psqlArguments() const;
    // On the server: a statement as its superuser, who may make roles; fails the test on an
    // error.
    void execAsSuperuser(const QString& sql) const;

    // Runs one statement on the check connection; fails the test on an error. The check
    // queries are written for the embedded engine; on the server a light translation (names
    // in brackets, the column list of PRAGMA table_info, the schema list of sqlite_master)
    // makes them ask the same, and a date read back from a timestamp column is given as the
    // embedded engine gives it.
    void exec(const QString& sql, const QVariantList& parameters = {}) const;
    // All rows of a query, each row its values in column order.
    QList<QVariantList> rows(const QString& sql, const QVariantList& parameters = {}) const;
    QVariant scalar(const QString& sql, const QVariantList& parameters = {}) const;
    int count(const QString& table) const;

    // A company, an active staff member of it, as the demo and most tests need.
    void addCompany(int id, const QString& description) const;
    void addStaff(int staffId, int companyId, bool active) const;

private:
    QTemporaryDir dir_;
    QString path_;
    QString checkName_;
    bool server_ = false;
};

// Writes bytes to a file, failing the test when it cannot.
void writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

// The database file's bytes with the write-ahead log checkpointed into it: whatever a run
// committed stands in the file then, wherever SQLite had put it.
inline QByteArray databaseChecksum(const TestDatabase& db)
{
    db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    return QCryptographicHash::hash(readFile(db.path()), QCryptographicHash::Sha256);
}

} // namespace morv::test
