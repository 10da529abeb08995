#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QVariantList>
#include <memory>

namespace morv {
class DbConnection;
}

namespace morv::test {

// A fresh embedded Orb database in a temporary folder, made from schema/orb.sqlite.sql,
// with its own Qt connection for setting up rows and checking what the program stored.
class TestDatabase {
public:
    TestDatabase();
    ~TestDatabase();

    QString path() const { return path_; }
    QString folder() const { return dir_.path(); }
    QString connectString() const;
    std::unique_ptr<DbConnection> open() const;

    // Runs one statement on the check connection; fails the test on an error.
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
};

// Writes bytes to a file, failing the test when it cannot.
void writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

} // namespace morv::test
