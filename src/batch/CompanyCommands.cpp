#include "CompanyCommands.h"

#include "ConnectSettingCommands.h"
#include "ConnectSettingHints.h"
#include "ConsoleText.h"

#include "ConnectString.h"
#include "DbConnection.h"
#include "Failure.h"

#include <QStringList>
#include <algorithm>

namespace morv {

namespace {

// A message names this many companies; the list command shows the rest.
constexpr qsizetype companiesNamed = 10;

QStringList companyTable(const QList<OrbCompany>& companies)
{
    const QString idHeader = QStringLiteral("ID");
    const QString nameHeader = QStringLiteral("Bezeichnung");
    qsizetype idWidth = idHeader.size();
    qsizetype nameWidth = nameHeader.size();
    for (const OrbCompany& company : companies) {
        idWidth = std::max(idWidth, QString::number(company.id).size());
        nameWidth = std::max(nameWidth, company.name.size());
    }
    const auto row = [&](const QString& id, const QString& name, const QString& staff) {
        return id.rightJustified(idWidth) + QStringLiteral("  ") + name.leftJustified(nameWidth) +
               QStringLiteral("  ") + staff;
    };
    QStringList lines{row(idHeader, nameHeader, QStringLiteral("aktiver Mitarbeiter"))};
    for (const OrbCompany& company : companies)
        lines.append(row(QString::number(company.id), company.name,
                         company.hasActiveStaff ? QStringLiteral("ja")
                                                : QStringLiteral("nein: kein Lauf möglich")));
    return lines;
}

} // namespace

int listCompanies(std::FILE* out, std::FILE* err)
{
    const QString connectString = connectStringForCommand(err);
    if (connectString.isEmpty())
        return 3;
    const std::unique_ptr<DbConnection> connection = openOrbDatabase(connectString, err);
    if (!connection)
        return 3;
    QList<OrbCompany> companies;
    try {
        companies = readCompanies(*connection);
    } catch (const Failure& failure) {
        printLine(err, withoutSecrets(failure.description(), connection->secrets()));
        return 3;
    }
    if (companies.isEmpty()) {
        printLine(out, QStringLiteral("Die Orb-Datenbank hat keinen Mandanten."));
        return 0;
    }
    for (const QString& line : companyTable(companies))
        printLine(out, line);
    return 0;
}

bool companyIsKnown(DbConnection& connection, qint32 id, std::FILE* err)
{
    QString unknown;
    try {
        unknown = unknownCompanyText(id, readCompanies(connection));
    } catch (const Failure&) {
        // The run meets the same fault and reports it as a run does.
        return true;
    }
    if (unknown.isEmpty())
        return true;
    printLine(err, unknown);
    return false;
}

QString unknownCompanyText(qint32 id, const QList<OrbCompany>& companies)
{
    const bool known = std::any_of(companies.cbegin(), companies.cend(),
                                   [id](const OrbCompany& company) { return company.id == id; });
    if (known)
        return QString();
    const QString text = QStringLiteral("Mandant %1 gibt es in der Orb-Datenbank nicht").arg(id);
    if (companies.isEmpty())
        return text + QStringLiteral("; sie hat keinen Mandanten.");
    QStringList named;
    for (const OrbCompany& company : companies.mid(0, companiesNamed))
        named.append(QStringLiteral("%1 %2").arg(company.id).arg(company.name));
    QString list = named.join(QStringLiteral(", "));
    if (companies.size() > companiesNamed)
        list += QStringLiteral(" und %1 weitere (--list-companies zeigt alle)")
                    .arg(companies.size() - companiesNamed);
    return text + QStringLiteral("; es gibt: ") + list + u'.';
}

} // namespace morv
