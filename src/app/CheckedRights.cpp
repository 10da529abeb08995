// The check's look at what the login may do, what earlier imports left, which company a run is
// for, and the write test.
#include "DatabaseChecking.h"

#include "ConnectString.h"
#include "ConversionRun.h"
#include "DbConnection.h"
#include "DbField.h"
#include "DbFields.h"
#include "DbRecordset.h"
#include "Failure.h"
#include "IdGenerator.h"
#include "NoStaffReason.h"
#include "OrbCompanies.h"
#include "WriteProbe.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <algorithm>
#include <limits>

namespace morv {

namespace {

using Group = CheckFinding::Group;
using Grade = CheckFinding::Grade;

const QString selectRight = QStringLiteral("SELECT");
const QString insertRight = QStringLiteral("INSERT");
const QString deleteRight = QStringLiteral("DELETE");

// "UPDATE, DELETE, TRUNCATE" as a person reads a choice: "UPDATE, DELETE oder TRUNCATE".
QString choice(const QString& rights)
{
    return listed(rights.split(QStringLiteral(", ")), QStringLiteral(" oder "));
}

// What a right is missed for, and the rights to grant: DELETE, which the undo needs, also
// opens the table locks where they take it.
void addMissingRights(Checking& c, const QStringList& tables, const QStringList& missing)
{
    const QString lockRight = c.connection.backend().tableLockRight();
    QStringList needed;
    QStringList grants;
    for (const QString& right : missing) {
        if (right == lockRight) {
            needed << QStringLiteral("eines der Rechte %1 für die Sperre%2 %3")
                          .arg(choice(right),
                               tables.size() > 1 ? QStringLiteral("n wie") : QString(),
                               c.connection.backend().tableLocks({tables.first()}).value(0));
            const QStringList alternatives = right.split(QStringLiteral(", "));
            grants << (alternatives.contains(deleteRight) ? deleteRight : alternatives.first());
        } else {
            needed << (right == deleteRight
                           ? QStringLiteral("DELETE für die Rücknahme eines Imports")
                           : right);
            grants << right;
        }
    }
    grants.removeDuplicates();
    const bool undoOnly = missing == QStringList{deleteRight};
    c.add(Group::Rights, undoOnly ? Grade::Warning : Grade::Error,
          QStringLiteral("%1: der Anmeldung%2 %3 %4. Ein Administrator gibt %5 ihr: GRANT %6 ON "
                         "%7 TO %8%9")
              .arg(listed(tables), c.loginName(),
                   needed.size() == 1 ? QStringLiteral("fehlt") : QStringLiteral("fehlen"),
                   needed.join(QStringLiteral("; ")),
                   needed.size() == 1 ? QStringLiteral("es") : QStringLiteral("sie"),
                   grants.join(QStringLiteral(", ")), tables.first(),
                   c.login.isEmpty() ? QStringLiteral("…") : c.login,
                   tables.size() > 1 ? QStringLiteral(", ebenso für ") + listed(tables.mid(1))
                                     : QString()));
}

void addTableRights(Checking& c, const CatalogueQuery& query)
{
    QMap<QString, QStringList> missing;
    for (const QVariantList& row : c.rows(query, 3)) {
        if (!row.at(2).isNull() && row.at(2).toInt() == 0) {
            if (const RunTable* table = runTable(row.at(0).toString()))
                missing[table->name].append(row.at(1).toString());
        }
    }
    // The tables that lack the same rights in one finding, in the run's order.
    QList<std::pair<QStringList, QStringList>> lacking;
    for (const QString& table : c.present) {
        if (!missing.contains(table))
            continue;
        const QStringList rights = missing.value(table);
        const auto same = std::find_if(lacking.begin(), lacking.end(),
                                       [&rights](const auto& l) { return l.second == rights; });
        if (same != lacking.end())
            same->first.append(table);
        else
            lacking.append({{table}, rights});
    }
    for (const auto& [tables, rights] : lacking)
        addMissingRights(c, tables, rights);
    if (missing.isEmpty()) {
        const QString lockRight = c.connection.backend().tableLockRight();
        c.add(Group::Rights, Grade::Ok,
              QStringLiteral("Die Anmeldung%1 darf lesen (SELECT) in den %2 Tabellen des Laufs "
                             "und schreiben und löschen (INSERT, DELETE%3) in den %4, die er "
                             "schreibt")
                  .arg(c.loginName())
                  .arg(c.present.size())
                  .arg(lockRight.isEmpty()
                           ? QString()
                           : QStringLiteral("; für die Sperren ") + choice(lockRight))
                  .arg(c.writtenPresent().size()));
    }
}

void addApplicationLockRight(Checking& c, const CatalogueQuery& query)
{
    const QList<QVariantList> rows = c.rows(query, 1);
    if (!rows.isEmpty() && rows.first().at(0).toInt() == 1) {
        c.add(
            Group::Rights, Grade::Ok,
            QStringLiteral("Die Anmeldung%1 darf die Sperre des Laufs nehmen").arg(c.loginName()));
        return;
    }
    c.add(Group::Rights, Grade::Warning,
          QStringLiteral("Die Anmeldung%1 darf die Sperre des Laufs nicht nehmen: ein Lauf ginge "
                         "ohne sie, und dass zwei Läufe zugleich laufen, bliebe unbemerkt; ein "
                         "Administrator gibt ihr das Recht dazu")
              .arg(c.loginName()));
}

// Whoever may write the file and make files beside it may write every table.
void addFileRights(Checking& c, const QString& file)
{
    const QFileInfo info(file);
    const QString folder = QDir::toNativeSeparators(info.absolutePath());
    const QString shown = QDir::toNativeSeparators(file);
    if (!info.isWritable()) {
        c.add(Group::Rights, Grade::Error,
              QStringLiteral("In die Datenbankdatei %1 kann nicht geschrieben werden: ihr "
                             "Schreibrecht geben, oder den Schreibschutz aufheben")
                  .arg(shown));
    } else if (!QFileInfo(info.absolutePath()).isWritable()) {
        c.add(Group::Rights, Grade::Error,
              QStringLiteral("Im Ordner %1 kann keine Datei angelegt werden: der Lauf legt dort "
                             "seine Sperrdatei an, die Datenbank ihr Protokoll; dem Ordner "
                             "Schreibrecht geben")
                  .arg(folder));
    } else {
        c.add(Group::Rights, Grade::Ok,
              QStringLiteral("Die Datenbankdatei und ihr Ordner %1 sind beschreibbar (für die "
                             "Sperrdatei und das Protokoll der Datenbank)")
                  .arg(folder));
    }
}

// "1200; Mandant 3: 1000, Mandant 5: 200"
QString countsText(qint64 total, const QList<QVariantList>& byCompany)
{
    QStringList companies;
    for (const QVariantList& row : byCompany)
        companies << (row.at(0).isNull()
                          ? QStringLiteral("ohne Mandant: %1")
                          : QStringLiteral("Mandant %1: %2").arg(row.at(0).toString()))
                         .arg(row.at(1).toString());
    return companies.isEmpty() ? QString::number(total)
                               : QStringLiteral("%1, davon %2")
                                     .arg(total)
                                     .arg(companies.join(QStringLiteral(", ")));
}

void addImports(Checking& c, const QString& what, const QString& totalSql,
                const QString& byCompanySql)
{
    const QList<QVariantList> total = c.rows(totalSql, 1);
    const qint64 n = total.isEmpty() ? 0 : total.first().at(0).toLongLong();
    if (n == 0) {
        c.add(Group::EarlierImports, Grade::Ok, QStringLiteral("%1: keine").arg(what));
        return;
    }
    c.add(Group::EarlierImports, Grade::Note,
          QStringLiteral("%1: %2; ein neuer Lauf erkennt sie an ihren Kennzeichen als bereits "
                         "konvertiert")
              .arg(what, countsText(n, c.rows(byCompanySql, 2))));
}

void addFreeKeys(Checking& c, const QString& table, const QString& column)
{
    const QList<QVariantList> highest =
        c.rows(QStringLiteral("SELECT MAX(%1) FROM %2").arg(column, table), 1);
    const bool empty = highest.isEmpty() || highest.first().at(0).isNull();
    IdGenerator ids;
    // Outside a transaction this locks nothing.
    const qint32 next = ids.newId(c.connection, table, column);
    const qint64 top = empty ? 0 : highest.first().at(0).toLongLong();
    if (next > top) {
        c.add(Group::EarlierImports, Grade::Ok,
              QStringLiteral("Neue Schlüssel %1: ab %2 (%3), frei bis %4")
                  .arg(column)
                  .arg(next)
                  .arg(empty ? QStringLiteral("die Tabelle ist leer")
                             : QStringLiteral("der höchste ist %1").arg(top))
                  .arg(std::numeric_limits<qint32>::max()));
    } else {
        c.add(Group::EarlierImports, Grade::Warning,
              QStringLiteral("Neue Schlüssel %1: der höchste, %2, steht am Ende des Bereichs; "
                             "neue Schlüssel kommen aus Lücken darunter, der nächste ist %3")
                  .arg(column)
                  .arg(top)
                  .arg(next));
    }
}

QString companyText(const OrbCompany& company)
{
    return QStringLiteral("Mandant %1 %2").arg(company.id).arg(company.name);
}

// ", Default Mitarbeiter 77": the staff member a run for the company takes, as it takes him.
QString defaultStaffText(Checking& c, qint32 company)
{
    const auto staff =
        c.connection.openRecordset(ConversionRun::defaultStaffQuery(company), 2, 0, 3);
    const QString id = staff->isEof()
                           ? QString()
                           : staff->fields()[QStringLiteral("StafStaffID")].value().toString();
    staff->close();
    return id.isEmpty() ? QString() : QStringLiteral(", Default Mitarbeiter %1").arg(id);
}

void addUnknownCompany(Checking& c, qint32 id, const QList<OrbCompany>& companies)
{
    QStringList known;
    for (const OrbCompany& company : companies.mid(0, 10))
        known.append(QStringLiteral("%1 %2").arg(company.id).arg(company.name));
    c.add(Group::Company, Grade::Error,
          QStringLiteral("Mandant %1 gibt es in der Orb-Datenbank nicht; %2")
              .arg(id)
              .arg(known.isEmpty()
                       ? QStringLiteral("sie hat keinen Mandanten")
                       : QStringLiteral("es gibt: ") + known.join(QStringLiteral(", ")) +
                             (companies.size() > 10 ? QStringLiteral(" …") : QString()) +
                             QStringLiteral("; einen von ihnen wählen")));
}

void addRequestedCompany(Checking& c, qint32 id, const QList<OrbCompany>& companies)
{
    for (const OrbCompany& company : companies) {
        if (company.id != id)
            continue;
        if (company.hasActiveStaff) {
            c.add(Group::Company, Grade::Ok,
                  companyText(company) + QStringLiteral(", mit aktivem Mitarbeiter") +
                      defaultStaffText(c, id));
            c.company = id;
        } else {
            c.add(Group::Company, Grade::Error,
                  whyNoStaff(c.connection, id) +
                      QStringLiteral(" Ein Lauf für ihn fände keinen Default Mitarbeiter; in Orb "
                                     "einen aktiven Mitarbeiter des Mandanten anlegen."));
        }
        return;
    }
    addUnknownCompany(c, id, companies);
}

void addFirstCompany(Checking& c, const QList<OrbCompany>& companies)
{
    for (const OrbCompany& company : companies) {
        if (company.hasActiveStaff) {
            c.add(Group::Company, Grade::Note,
                  QStringLiteral("Kein Mandant angegeben: die Schreibprobe nimmt %1, den ersten "
                                 "mit aktivem Mitarbeiter%2")
                      .arg(companyText(company), defaultStaffText(c, company.id)));
            c.company = company.id;
            return;
        }
    }
    c.add(Group::Company, Grade::Error,
          companies.isEmpty()
              ? QStringLiteral("Die Orb-Datenbank hat keinen Mandanten: ihn erst in Orb anlegen")
              : QStringLiteral("Kein Mandant der Orb-Datenbank hat einen aktiven Mitarbeiter, "
                               "ein Lauf fände keinen Default Mitarbeiter; in Orb einen aktiven "
                               "Mitarbeiter anlegen"));
}

void addWriteProbe(Checking& c, const WriteProbeResult& probe)
{
    using Outcome = WriteProbeResult::Outcome;
    switch (probe.outcome) {
    case Outcome::Written:
        c.add(Group::WriteTest, Grade::Ok,
              QStringLiteral("Adresse %1 mit Ansprechpartner, Freifeldern, Mandant und Bank und "
                             "ein Fahrzeug mit Halter, Kilometerstand und Freifeldern in die %2 "
                             "Tabellen geschrieben, mit den Anweisungen und Sperren eines Laufs, "
                             "und alles zurückgenommen")
                  .arg(probe.key)
                  .arg(c.writtenPresent().size()));
        break;
    case Outcome::OtherRun:
        c.add(Group::WriteTest, Grade::Warning,
              QStringLiteral("Eine andere Konvertierung oder Rücknahme läuft gerade auf dieser "
                             "Datenbank: die Schreibprobe entfällt; nach ihrem Ende die Prüfung "
                             "wiederholen"));
        return;
    case Outcome::Failed:
        c.add(Group::WriteTest, Grade::Error,
              QStringLiteral("Die Schreibprobe scheitert: %1. Die Meldung des Servers nennt den "
                             "Grund; ihn beheben und die Prüfung wiederholen")
                  .arg(withoutSecrets(probe.failure, c.connection.secrets())));
        break;
    case Outcome::NotWritten:
        if (!probe.setAside.isEmpty()) {
            c.add(Group::WriteTest, Grade::Error,
                  QStringLiteral(
                      "Die Schreibprobe hat nicht geschrieben: %1. Die Spalte ist schmaler, "
                      "als Orb sie anlegt: das mit dem Hersteller klären; ein Lauf "
                      "endet an jeder Zeile, die nicht passt, oder lässt sie aus, wo "
                      "er fehlerhafte Zeilen auslassen soll (--set-aside)")
                      .arg(probe.setAside));
            break;
        }
        [[fallthrough]];
    case Outcome::NotStarted:
        c.add(Group::WriteTest, Grade::Error,
              QStringLiteral("Die Schreibprobe hat nicht geschrieben, ihr Protokoll sagt: %1. "
                             "Das, was es nennt, beheben und die Prüfung wiederholen")
                  .arg(probe.log.join(QStringLiteral(" / "))));
        break;
    }
    // A refusal the lines one by one met again is told by their failure.
    if (probe.outcome == Outcome::Written && !probe.setRefusal.isEmpty()) {
        c.add(Group::WriteTest, Grade::Warning,
              QStringLiteral("Die Datenbank lehnt die Anweisungen für mehrere Zeilen ab, Zeile "
                             "für Zeile gingen sie: ein Lauf konvertierte jede Zeile einzeln, "
                             "viel langsamer. Grund: %1")
                  .arg(withoutSecrets(probe.setRefusal, c.connection.secrets())));
    }
}

} // namespace

void checkRights(Checking& c)
{
    QList<std::pair<QString, QString>> asked;
    const QString lockRight = c.connection.backend().tableLockRight();
    for (const QString& table : c.present) {
        asked.append({table, selectRight});
        if (!runTable(table)->written())
            continue;
        asked.append({table, insertRight});
        if (!lockRight.isEmpty())
            asked.append({table, lockRight});
        asked.append({table, deleteRight});
    }
    const DatabaseBackend& backend = c.connection.backend();
    if (const std::optional<CatalogueQuery> query = backend.tableRights(asked)) {
        if (!asked.isEmpty())
            c.ask(Group::Rights, QStringLiteral("Welche Rechte die Anmeldung hat"),
                  [&c, &query] { addTableRights(c, *query); });
    } else if (const QString file = c.connection.embeddedFile(); !file.isEmpty()) {
        addFileRights(c, file);
    } else {
        c.add(Group::Rights, Grade::Note,
              QStringLiteral("Die Datenbank kennt keine Rechte je Tabelle; die Schreibprobe "
                             "zeigt, ob der Lauf schreiben kann"));
    }
    if (const std::optional<CatalogueQuery> query = backend.applicationLockRight())
        c.ask(Group::Rights, QStringLiteral("Ob die Anmeldung die Sperre des Laufs nehmen darf"),
              [&c, &query] { addApplicationLockRight(c, *query); });
}

void checkEarlierImports(Checking& c)
{
    const DatabaseBackend& backend = c.connection.backend();
    // The address markers and their company links, the vehicle markers and their owner links.
    const struct {
        QString what;
        QStringList tables;
        QString byCompany;
    } imports[] = {
        {QStringLiteral("Adressen früherer Importe"),
         {QStringLiteral("Adress"), QStringLiteral("AddrToComp")},
         QStringLiteral("SELECT l.AdtCCompId, COUNT(DISTINCT a.AdreAddrId) FROM Adress a JOIN "
                        "AddrToComp l ON l.AdtCAdreAddrId = a.AdreAddrId WHERE %1 AND %2 GROUP "
                        "BY l.AdtCCompId ORDER BY l.AdtCCompId")
             .arg(backend.betweenSlashes(QStringLiteral("a.CreateBy")),
                  backend.betweenSlashes(QStringLiteral("l.CreateBy")))},
        {QStringLiteral("Fahrzeuge früherer Importe"),
         {QStringLiteral("Fahrzeuge"), QStringLiteral("Fahrzeuge_und_Personen")},
         QStringLiteral("SELECT p.FaPeStaffCompanyId, COUNT(DISTINCT v.FahrFahrzeugID) FROM "
                        "Fahrzeuge v JOIN Fahrzeuge_und_Personen p ON p.FaPeFahrzeugID = "
                        "v.FahrFahrzeugID WHERE %1 GROUP BY p.FaPeStaffCompanyId ORDER BY "
                        "p.FaPeStaffCompanyId")
             .arg(backend.betweenSlashes(QStringLiteral("v.CreateBy")))},
    };
    for (const auto& import : imports) {
        if (c.presentOf(import.tables).size() < import.tables.size())
            continue;
        const QString total =
            QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2")
                .arg(import.tables.first(), backend.betweenSlashes(QStringLiteral("CreateBy")));
        c.ask(Group::EarlierImports, QStringLiteral("Was frühere Importe schrieben"),
              [&c, &import, &total] { addImports(c, import.what, total, import.byCompany); });
    }
    for (const auto& key :
         {std::pair{"Adress", "AdreAddrId"}, std::pair{"Fahrzeuge", "FahrFahrzeugID"}}) {
        const QString table = QLatin1String(key.first);
        const QString column = QLatin1String(key.second);
        if (c.present.contains(table))
            c.ask(Group::EarlierImports, QStringLiteral("Der nächste freie Schlüssel"),
                  [&c, &table, &column] { addFreeKeys(c, table, column); });
    }
}

void checkCompany(Checking& c)
{
    if (c.presentOf({QStringLiteral("Company"), QStringLiteral("Staff")}).size() < 2)
        return;
    c.ask(Group::Company, QStringLiteral("Welche Mandanten es gibt"), [&c] {
        const QList<OrbCompany> companies = readCompanies(c.connection);
        if (c.request.company)
            addRequestedCompany(c, *c.request.company, companies);
        else
            addFirstCompany(c, companies);
    });
}

void checkWriting(Checking& c)
{
    if (!c.tablesWhole || !c.company) {
        c.add(Group::WriteTest, Grade::Note,
              !c.tablesWhole
                  ? QStringLiteral("Die Schreibprobe entfällt, solange Tabellen oder Spalten "
                                   "fehlen")
                  : QStringLiteral("Die Schreibprobe entfällt ohne einen Mandanten mit aktivem "
                                   "Mitarbeiter"));
        return;
    }
    c.ask(Group::WriteTest, QStringLiteral("Die Schreibprobe"),
          [&c] { addWriteProbe(c, writeProbe(c.connection, *c.company, c.clock)); });
}

} // namespace morv
