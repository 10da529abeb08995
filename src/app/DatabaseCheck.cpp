#include "DatabaseCheck.h"

#include "DatabaseChecking.h"

#include "ConnectString.h"
#include "ConnectionFactory.h"
#include "DbConnection.h"
#include "Failure.h"
#include "Statement.h"

namespace morv {

namespace {

using Group = CheckFinding::Group;
using Grade = CheckFinding::Grade;

const QString questionFailedText = QStringLiteral("%1 ist nicht zu erfahren: %2");

} // namespace

void Checking::ask(Group group, const QString& what, const std::function<void()>& question)
{
    try {
        question();
    } catch (const Failure& failure) {
        add(group, Grade::Warning,
            questionFailedText.arg(what,
                                   withoutSecrets(failure.description(), connection.secrets())));
    }
}

QList<QVariantList> Checking::rows(const CatalogueQuery& query, int columns)
{
    const auto selection = connection.select(query.sql, query.parameters);
    Statement& statement = *selection->statement;
    QList<QVariantList> rows;
    while (statement.next()) {
        QVariantList row;
        for (int i = 0; i < columns; ++i)
            row.append(statement.value(i));
        rows.append(row);
    }
    statement.finish();
    return rows;
}

QList<QVariantList> Checking::rows(const QString& sql, int columns)
{
    return rows(CatalogueQuery{sql, {}}, columns);
}

QStringList Checking::presentOf(const QStringList& tables) const
{
    QStringList there;
    for (const QString& table : tables) {
        if (present.contains(table))
            there.append(table);
    }
    return there;
}

QStringList Checking::writtenPresent() const
{
    QStringList written;
    for (const RunTable& table : runTables()) {
        if (table.written() && present.contains(table.name))
            written.append(table.name);
    }
    return written;
}

QString Checking::loginName() const
{
    return login.isEmpty() ? QString() : u' ' + login;
}

QString listed(const QStringList& items, const QString& last)
{
    if (items.size() <= 1)
        return items.join(QString());
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + last + items.last();
}

CheckReport checkDatabase(const CheckRequest& request, const Clock& clock)
{
    ConnectionFactory factory;
    // As a trial run opens it: the embedded file keeps its journal mode.
    factory.setJournalModeKept(true);
    std::unique_ptr<DbConnection> connection;
    try {
        connection = factory.openConnection(request.connectString, 0, 0, QString());
    } catch (const Failure& failure) {
        CheckReport report;
        report.add(
            Group::Server, Grade::Error,
            withoutSecrets(failure.description(), ConnectString(request.connectString).secrets()) +
                QStringLiteral(". Den Connectstring prüfen: Server, Datenbank, Anmeldung "
                               "und Kennwort, und ob der Server erreichbar ist."));
        return report;
    }
    return checkDatabase(*connection, request, clock);
}

CheckReport checkDatabase(DbConnection& connection, const CheckRequest& request, const Clock& clock)
{
    Checking c(connection, request, clock);
    // The tables first: what is asked of them later asks only of those that are there. The
    // write test last, after every question of the catalogue.
    checkServer(c);
    checkStatementForms(c);
    checkTables(c);
    checkComparison(c);
    checkRights(c);
    checkEarlierImports(c);
    checkCompany(c);
    checkWriting(c);
    return c.report;
}

} // namespace morv
