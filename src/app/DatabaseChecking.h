#pragma once

// The parts of the check of a database, and what they share while it goes.
#include "DatabaseCheck.h"
#include "OrbTables.h"

#include <QHash>
#include <QVariantList>
#include <functional>
#include <optional>

namespace morv {

class Clock;
class DbConnection;
struct CatalogueQuery;

// What the check knows as it goes, and how it asks.
struct Checking {
    Checking(DbConnection& c, const CheckRequest& r, const Clock& k)
        : connection(c), request(r), clock(k)
    {
    }

    DbConnection& connection;
    const CheckRequest& request;
    const Clock& clock;
    CheckReport report;
    // The login, as the server names it; empty where there is none.
    QString login;
    // The run's tables the database has, as the program names them.
    QStringList present;
    // Every table there, with every column the run reads and writes.
    bool tablesWhole = true;
    // The company of the write test.
    std::optional<qint32> company;

    void add(CheckFinding::Group group, CheckFinding::Grade grade, const QString& text)
    {
        report.add(group, grade, text);
    }
    // A question that fails is said as a warning, and the check goes on.
    void ask(CheckFinding::Group group, const QString& what, const std::function<void()>& question);
    // Every row of the query, each with its first columns.
    QList<QVariantList> rows(const CatalogueQuery& query, int columns);
    QList<QVariantList> rows(const QString& sql, int columns);
    // The tables present among those named.
    QStringList presentOf(const QStringList& tables) const;
    QStringList writtenPresent() const;
    // " orb": the login's name after "Anmeldung", where it has one.
    QString loginName() const;
};

// "Adress, Ansprechpartner und Banks"
QString listed(const QStringList& items, const QString& last = QStringLiteral(" und "));

// The parts in the order they run: each adds its findings.
void checkServer(Checking& c);
void checkStatementForms(Checking& c);
void checkTables(Checking& c);
void checkComparison(Checking& c);
void checkRights(Checking& c);
void checkEarlierImports(Checking& c);
void checkCompany(Checking& c);
void checkWriting(Checking& c);

} // namespace morv
