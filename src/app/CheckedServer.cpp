// The check's look at the server: who it is, how a run's statements go there, how its texts
// compare.
#include "DatabaseChecking.h"

#include "ConnectString.h"
#include "ConversionLock.h"
#include "DbConnection.h"
#include "Failure.h"
#include "OdbcConnectString.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace morv {

namespace {

using Group = CheckFinding::Group;
using Grade = CheckFinding::Grade;

// The connect string as the driver gets it, the password hidden.
QString connectStringText(const QString& stored)
{
    const ConnectString cs(stored);
    if (cs.isEmbeddedSqlite())
        return QStringLiteral("Connectstring: ") + withoutSecrets(cs.redacted(), cs.secrets());
    try {
        const OdbcConnectString odbc = odbcConnectStringFor(stored);
        return QStringLiteral("Connectstring für ODBC: ") +
               withoutSecrets(ConnectString(odbc.text).redacted(), odbc.secrets);
    } catch (const Failure& failure) {
        return failure.description();
    }
}

void addIdentity(Checking& c, const QVariantList& row)
{
    QString server = row.at(0).toString() + u' ' + row.at(1).toString();
    if (const QString detail = row.at(2).toString(); !detail.isEmpty())
        server += QStringLiteral(" (%1)").arg(detail);
    c.add(Group::Server, Grade::Ok, server);
    c.login = row.at(4).toString();
    const QString file = c.connection.embeddedFile();
    if (!file.isEmpty()) {
        c.add(Group::Server, Grade::Ok,
              QStringLiteral("Datenbankdatei %1").arg(QDir::toNativeSeparators(file)));
    } else if (const QString database = row.at(3).toString(); !database.isEmpty()) {
        c.add(Group::Server, Grade::Ok,
              QStringLiteral("Datenbank %1, Anmeldung %2").arg(database, c.login));
    } else {
        c.add(Group::Server, Grade::Ok, c.connection.target());
    }
}

QString rowFormText(const SetRowForm& form, const DatabaseBackend& backend)
{
    switch (form.rows) {
    case SetRowForm::Rows::ColumnArrays:
        return QStringLiteral("Zeilen einer Menge: ein Array je Spalte, gelesen mit unnest, alle "
                              "Tabellen einer Menge in einer Anweisung");
    case SetRowForm::Rows::JsonDocuments:
        return QStringLiteral("Zeilen einer Menge: ein JSON-Dokument je Tabelle, gelesen mit "
                              "OPENJSON, da die Datenbank den Kompatibilitätsgrad %1 hat (ab %2)")
            .arg(form.compatibilityLevel.value_or(0))
            .arg(form.levelForJson.value_or(0));
    case SetRowForm::Rows::ValueLists:
        break;
    }
    QString text = QStringLiteral("Zeilen einer Menge: Wertelisten (INSERT … VALUES), höchstens "
                                  "%1 Parameter und %2 Zeilen je Anweisung")
                       .arg(backend.parameterLimit())
                       .arg(backend.insertRowLimit());
    if (form.levelForJson) {
        text += form.compatibilityLevel
                    ? QStringLiteral(", da die Datenbank den Kompatibilitätsgrad %1 hat "
                                     "(JSON-Dokumente ab %2, mit weniger Anweisungen)")
                          .arg(*form.compatibilityLevel)
                          .arg(*form.levelForJson)
                    : QStringLiteral(", da der Kompatibilitätsgrad der Datenbank nicht zu "
                                     "erfahren ist");
    }
    return text;
}

void addLocks(Checking& c)
{
    const DatabaseBackend& backend = c.connection.backend();
    if (backend.locksWholeDatabase()) {
        c.add(Group::StatementForms, Grade::Ok,
              QStringLiteral("Sperren: die Schreibsperre der ganzen Datenbank, je Block von "
                             "seiner ersten schreibenden Zeile an"));
    } else {
        QStringList tables;
        for (const RunTable& table : runTables()) {
            if (table.use == RunTable::Use::AddressPass)
                tables.append(table.name);
        }
        const QStringList locks = backend.tableLocks(tables);
        if (!locks.isEmpty()) {
            c.add(Group::StatementForms, Grade::Ok,
                  QStringLiteral("Sperren je Block der Adressen: ") + locks.first() +
                      (locks.size() > 1 ? QStringLiteral(", ebenso für ") + listed(tables.mid(1))
                                        : QString()));
        }
    }
    const QString file = c.connection.embeddedFile();
    if (!file.isEmpty()) {
        c.add(Group::StatementForms, Grade::Ok,
              QStringLiteral("Sperre des Laufs: die Sperrdatei %1 neben der Datenbank")
                  .arg(QFileInfo(ConversionLock::lockFile(file)).fileName()));
    } else if (const std::optional<ApplicationLock> lock = backend.applicationLock()) {
        c.add(Group::StatementForms, Grade::Ok,
              QStringLiteral("Sperre des Laufs, eine Anwendungssperre seiner Sitzung: ") +
                  lock->take);
    } else {
        c.add(Group::StatementForms, Grade::Note,
              QStringLiteral("Sperre des Laufs: keine, die Datenbank hat keinen Platz dafür; "
                             "dass zwei Läufe zugleich laufen, bliebe unbemerkt"));
    }
}

// The comparisons by column, collation and whether it ignores case, with their tables, in the
// order they were first met.
struct Comparison {
    QString column;
    QString collation;
    int ignoresCase = 0;
    QStringList tables;
};
using Comparisons = QList<Comparison>;

QString tablesText(const QStringList& tables)
{
    qsizetype written = 0;
    for (const RunTable& table : runTables())
        written += table.written() ? 1 : 0;
    return tables.size() == written && written > 1
               ? QStringLiteral("allen %1 Tabellen, die der Lauf schreibt").arg(written)
               : listed(tables);
}

void addComparison(Checking& c, const QString& column, const QString& collation, int ignoresCase,
                   const QStringList& tables)
{
    const QString where = QStringLiteral("%1 in %2").arg(column, tablesText(tables));
    if (collation.isEmpty()) {
        c.add(Group::Comparison, Grade::Ok, where + QStringLiteral(": eine Zahl"));
    } else if (column != QLatin1String("CreateBy")) {
        c.add(Group::Comparison, Grade::Warning,
              where + QStringLiteral(": ein Text (%1), wo Orb eine Zahl führt; der Lauf "
                                     "vergibt dort Zahlen")
                          .arg(collation));
    } else if (ignoresCase != 0) {
        c.add(Group::Comparison, Grade::Note,
              where + QStringLiteral(": %1, ohne Rücksicht auf Groß- und Kleinschreibung: "
                                     "Kennzeichen, die sich nur darin unterscheiden, gelten als "
                                     "gleich; ein Kennzeichen in anderer Schreibweise findet die "
                                     "früher importierte Zeile")
                          .arg(collation));
    } else {
        c.add(Group::Comparison, Grade::Ok,
              where + QStringLiteral(": %1, Groß- und Kleinschreibung unterschieden: Kennzeichen "
                                     "gleichen sich nur Zeichen für Zeichen")
                          .arg(collation));
    }
}

Comparisons comparisons(Checking& c)
{
    QList<std::pair<QString, QString>> columns;
    for (const QString& table : c.writtenPresent())
        columns.append({table, QStringLiteral("CreateBy")});
    for (const auto& [table, key] :
         {std::pair{"Adress", "AdreAddrId"}, std::pair{"Fahrzeuge", "FahrFahrzeugID"}}) {
        if (c.present.contains(QLatin1String(table)))
            columns.append({QLatin1String(table), QLatin1String(key)});
    }
    Comparisons found;
    if (columns.isEmpty())
        return found;
    for (const QVariantList& row : c.rows(c.connection.backend().textComparison(columns), 4)) {
        const RunTable* table = runTable(row.at(0).toString());
        QString column = row.at(1).toString();
        for (const auto& [t, named] : columns) {
            if (named.compare(column, Qt::CaseInsensitive) == 0)
                column = named;
        }
        const int ignores = row.at(3).isNull() ? 0 : row.at(3).toInt();
        const QString collation = row.at(3).isNull() ? QString() : row.at(2).toString();
        const auto same = std::find_if(found.begin(), found.end(), [&](const Comparison& f) {
            return f.column == column && f.collation == collation && f.ignoresCase == ignores;
        });
        Comparison& comparison =
            same != found.end() ? *same
                                : found.emplace_back(Comparison{column, collation, ignores, {}});
        comparison.tables.append(table ? table->name : row.at(0).toString());
    }
    return found;
}

} // namespace

void checkServer(Checking& c)
{
    c.ask(Group::Server, QStringLiteral("Der Server"), [&c] {
        const QList<QVariantList> rows = c.rows(c.connection.backend().serverIdentity(), 5);
        if (!rows.isEmpty())
            addIdentity(c, rows.first());
    });
    const OdbcDriverInfo driver = c.connection.odbcDriver();
    if (!driver.file.isEmpty()) {
        c.add(Group::Server, Grade::Ok,
              QStringLiteral("Treiber %1, Version %2 (ODBC %3)")
                  .arg(driver.file, driver.version, driver.odbcVersion));
    } else if (!c.connection.embeddedFile().isEmpty()) {
        c.add(Group::Server, Grade::Ok,
              QStringLiteral("Eingebettete Datenbank, ohne ODBC-Treiber"));
    }
    if (!c.request.connectString.isEmpty())
        c.add(Group::Server, Grade::Ok, connectStringText(c.request.connectString));
}

void checkStatementForms(Checking& c)
{
    DatabaseBackend& backend = c.connection.backend();
    const SetRowForm form = backend.setRowForm(c.connection);
    const bool levelBelowJson = form.levelForJson && form.rows == SetRowForm::Rows::ValueLists;
    c.add(Group::StatementForms, levelBelowJson ? Grade::Note : Grade::Ok,
          rowFormText(form, backend));
    addLocks(c);
}

void checkComparison(Checking& c)
{
    c.ask(Group::Comparison, QStringLiteral("Der Vergleich der Texte"), [&c] {
        const Comparisons found = comparisons(c);
        QSet<int> markerComparisons;
        for (const Comparison& f : found) {
            addComparison(c, f.column, f.collation, f.ignoresCase, f.tables);
            if (f.column == QLatin1String("CreateBy"))
                markerComparisons.insert(f.ignoresCase);
        }
        if (markerComparisons.size() > 1) {
            c.add(Group::Comparison, Grade::Warning,
                  QStringLiteral("CreateBy vergleicht nicht in allen Tabellen gleich: ein neuer "
                                 "Lauf fände Kennzeichen in anderer Schreibweise in den einen "
                                 "wieder, in den anderen nicht; die Sortierfolgen angleichen"));
        }
    });
}

} // namespace morv
