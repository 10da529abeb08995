// The check's look at the tables of a run: whether they are there with their columns, how many
// rows they hold, what the database numbers, fires or demands of a new row.
#include "DatabaseChecking.h"

#include "ColumnSet.h"
#include "ConnectString.h"
#include "ConversionRun.h"
#include "DbConnection.h"
#include "Failure.h"
#include "NumberedColumns.h"
#include "TargetColumns.h"

#include <QMap>

namespace morv {

namespace {

using Group = CheckFinding::Group;
using Grade = CheckFinding::Grade;

const QString missingTableText =
    QStringLiteral("Die Tabelle %1 fehlt: das ist keine Orb-Datenbank, oder der Connectstring "
                   "nennt eine andere Datenbank als die von Orb; den Connectstring prüfen");
const QString missingColumnsText =
    QStringLiteral("%1: es fehlt %2, die der Lauf %3; die Orb-Datenbank hat nicht den Stand, den "
                   "MorvToOrb kennt, das mit dem Hersteller klären");
const QString numberedAdvice =
    QStringLiteral("; diese Nummern dürfen nicht vom Server kommen, die Spalten ohne Identität "
                   "und Sequenz anlegen oder mit dem Hersteller klären");

// The column as the program names it, where it is one the run knows.
QString programColumn(const RunTable* table, const QString& column)
{
    if (table) {
        for (const QString& known : table->columns) {
            if (known.compare(column, Qt::CaseInsensitive) == 0)
                return known;
        }
    }
    return column;
}

QString tableName(const QVariant& catalogueName)
{
    const RunTable* table = runTable(catalogueName.toString());
    return table ? table->name : catalogueName.toString();
}

// Each table there, with the columns the run reads and writes that it lacks.
void findTables(Checking& c)
{
    for (const RunTable& table : runTables()) {
        std::shared_ptr<const ColumnSet> columns;
        try {
            columns = c.connection.tableColumns(table.name);
        } catch (const Failure&) {
            c.add(Group::Tables, Grade::Error, missingTableText.arg(table.name));
            c.tablesWhole = false;
            continue;
        }
        c.present.append(table.name);
        QStringList missing;
        for (const QString& column : table.columns) {
            if (columns->indexOf(column) < 0)
                missing.append(column);
        }
        if (missing.isEmpty())
            continue;
        c.tablesWhole = false;
        c.add(Group::Tables, Grade::Error,
              missingColumnsText.arg(table.name,
                                     (missing.size() == 1 ? QStringLiteral("die Spalte ")
                                                          : QStringLiteral("die Spalten ")) +
                                         listed(missing),
                                     table.written() ? QStringLiteral("schreibt")
                                                     : QStringLiteral("liest")));
    }
}

// "AdreSearchField (50 Zeichen)": what limits a column, as the target's catalogue declares it,
// where a value of an export may meet that limit (a text's width, a small number's range).
QString columnText(const QString& column, const ColumnLimits* limits)
{
    const QString limit = limits && limits->limitsExportValues() ? limits->limitText() : QString();
    return limit.isEmpty() ? column : QStringLiteral("%1 (%2)").arg(column, limit);
}

// The check constraints of each table, by table: their names, an empty one for each without.
QHash<QString, QStringList> checkConstraints(Checking& c)
{
    QHash<QString, QStringList> checks;
    if (c.writtenPresent().isEmpty())
        return checks;
    c.ask(Group::Tables, QStringLiteral("Welche Prüfregeln es gibt"), [&c, &checks] {
        for (const QVariantList& row :
             c.rows(c.connection.backend().checkConstraints(c.writtenPresent()), 2))
            checks[tableName(row.at(0))].append(row.at(1).toString());
    });
    return checks;
}

QString checksText(const QStringList& checks)
{
    if (checks.isEmpty())
        return QString();
    QStringList named = checks;
    named.removeAll(QString());
    return QStringLiteral("; %1 (CHECK)%2, die die Schreibprobe prüft")
        .arg(checks.size() == 1 ? QStringLiteral("1 Prüfregel")
                                : QStringLiteral("%1 Prüfregeln").arg(checks.size()))
        .arg(named.isEmpty() ? QString() : QStringLiteral(": ") + named.join(QStringLiteral(", ")));
}

// One line per table: its rows, the columns the run reads or writes, and its checks.
void addTableLines(Checking& c)
{
    QHash<QString, QString> counts;
    c.ask(Group::Tables, QStringLiteral("Die Zahl der Zeilen"), [&c, &counts] {
        for (const QVariantList& row : c.rows(c.connection.backend().rowCounts(c.present), 2))
            counts.insert(tableName(row.at(0)),
                          row.at(1).isNull() ? QStringLiteral("0") : row.at(1).toString());
    });
    const QHash<QString, QStringList> checks = checkConstraints(c);
    TargetColumns target;
    c.ask(Group::Tables, QStringLiteral("Was die Spalten aufnehmen"),
          [&c, &target] { target = TargetColumns::read(c.connection); });
    for (const RunTable& table : runTables()) {
        if (!c.present.contains(table.name))
            continue;
        QStringList columns;
        for (const QString& column : table.columns)
            columns.append(columnText(column, target.find(table.name, column)));
        QString text = table.name;
        if (const QString count = counts.value(table.name); !count.isNull())
            text += count == QLatin1String("1") ? QStringLiteral(": 1 Zeile")
                                                : QStringLiteral(": %1 Zeilen").arg(count);
        text += (table.written() ? QStringLiteral("; der Lauf schreibt ")
                                 : QStringLiteral("; der Lauf liest ")) +
                columns.join(QStringLiteral(", ")) + checksText(checks.value(table.name));
        c.add(Group::Tables, Grade::Ok, text);
    }
}

void addNumberedColumns(Checking& c)
{
    try {
        checkColumnsNumberedByProgram(c.connection);
        c.add(Group::Tables, Grade::Ok,
              QStringLiteral("Die Nummern, die der Lauf vergibt (AdreAddrId, FahrFahrzeugID und "
                             "RecordID), vergibt die Datenbank nicht selbst"));
    } catch (const Failure& failure) {
        c.add(Group::Tables, Grade::Error,
              withoutSecrets(failure.description(), c.connection.secrets()) + numberedAdvice);
    }
}

void addRequiredColumns(Checking& c)
{
    const QStringList written = c.writtenPresent();
    for (const QVariantList& row : c.rows(c.connection.backend().requiredColumns(written), 2)) {
        const RunTable* table = runTable(row.at(0).toString());
        const QString column = programColumn(table, row.at(1).toString());
        if (!table || table->columns.contains(column, Qt::CaseInsensitive))
            continue;
        c.add(Group::Tables, Grade::Error,
              QStringLiteral("%1.%2 verlangt in jeder neuen Zeile einen Wert (NOT NULL, ohne "
                             "Vorgabe), den der Lauf nicht schreibt: der Spalte eine Vorgabe "
                             "(DEFAULT) geben oder NULL erlauben")
                  .arg(table->name, column));
    }
}

void addTriggers(Checking& c)
{
    for (const QVariantList& row : c.rows(c.connection.backend().triggers(c.writtenPresent()), 4)) {
        const QString where =
            QStringLiteral("Trigger %1 auf %2").arg(row.at(1).toString(), tableName(row.at(0)));
        if (row.at(3).toInt() == 0) {
            c.add(Group::Tables, Grade::Note, where + QStringLiteral(": abgeschaltet"));
        } else if (row.at(2).toInt() != 0) {
            c.add(Group::Tables, Grade::Note,
                  where + QStringLiteral(": feuert für jede Zeile, die der Lauf schreibt"));
        } else {
            c.add(Group::Tables, Grade::Warning,
                  where + QStringLiteral(": feuert einmal je Anweisung, und der Lauf schreibt "
                                         "bis zu %1 Zeilen mit einer Anweisung; ein Trigger, "
                                         "der für einzelne Zeilen geschrieben ist, kann dabei "
                                         "falsch arbeiten: ihn prüfen lassen, ehe der Lauf "
                                         "beginnt")
                              .arg(ConversionRun::defaultLinesPerSet));
        }
    }
}

// One line per foreign key of a table the run writes: a key into one of the run's own tables
// is kept by the run, one into another table needs its rows there.
void addForeignKeys(Checking& c)
{
    QMap<std::pair<QString, QString>, std::pair<QStringList, QString>> keys;
    for (const QVariantList& row : c.rows(c.connection.backend().foreignKeys(), 6)) {
        const RunTable* table = runTable(row.at(0).toString());
        if (!table || !table->written())
            continue;
        auto& [columns, target] = keys[{table->name, row.at(1).toString()}];
        columns.append(programColumn(table, row.at(2).toString()));
        target = tableName(row.at(3));
    }
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        const auto& [columns, target] = it.value();
        const QString key =
            QStringLiteral("Fremdschlüssel %1: %2.%3 verweist auf %4")
                .arg(it.key().second, it.key().first, columns.join(QStringLiteral(", ")), target);
        if (runTable(target)) {
            c.add(Group::Tables, Grade::Note,
                  key + QStringLiteral(", deren Zeile der Lauf selbst schreibt oder vorfindet"));
        } else {
            c.add(Group::Tables, Grade::Warning,
                  key + QStringLiteral(", eine Tabelle, die der Lauf nicht kennt: jede neue "
                                       "Zeile braucht dort ihre Zeile; die Schreibprobe zeigt, "
                                       "ob die Werte des Laufs passen"));
        }
    }
}

} // namespace

void checkTables(Checking& c)
{
    findTables(c);
    if (c.present.isEmpty())
        return;
    addTableLines(c);
    addNumberedColumns(c);
    if (c.writtenPresent().isEmpty())
        return;
    c.ask(Group::Tables, QStringLiteral("Welche Spalten einen Wert verlangen"),
          [&c] { addRequiredColumns(c); });
    c.ask(Group::Tables, QStringLiteral("Welche Trigger es gibt"), [&c] { addTriggers(c); });
    c.ask(Group::Tables, QStringLiteral("Welche Fremdschlüssel es gibt"),
          [&c] { addForeignKeys(c); });
}

} // namespace morv
