#include "SchemaReferences.h"

#include "DbConnection.h"
#include "Statement.h"
#include "WrittenTables.h"

namespace morv {

namespace {

// The columns of every table of the connection's default schema: table, column, and for the
// embedded database the column's place in the primary key (0 when none).
const QString sqliteColumns =
    QStringLiteral("SELECT m.name, c.name, c.pk FROM sqlite_master m, pragma_table_info(m.name) c "
                   "WHERE m.type = ? ORDER BY m.name, c.cid");
const QString postgresColumns = QStringLiteral(
    "SELECT r.relname, a.attname, 0 FROM pg_class r JOIN pg_namespace n ON n.oid = "
    "r.relnamespace JOIN pg_attribute a ON a.attrelid = r.oid WHERE r.relkind::text IN (?, ?) "
    "AND n.nspname = current_schema() AND a.attnum > 0 AND NOT a.attisdropped "
    "ORDER BY r.relname, a.attnum");
const QString sqlServerColumns = QStringLiteral(
    "SELECT t.name, c.name, 0 FROM sys.tables t JOIN sys.columns c ON c.object_id = t.object_id "
    "WHERE t.schema_id = SCHEMA_ID() AND c.column_id > ? ORDER BY t.name, c.column_id");

// The declared foreign keys, one row per column pair: referencing table, the key's name or
// number, its column, the referenced table and column (on the embedded database empty for
// the referenced table's primary key), and the pair's place in the key.
const QString sqliteForeignKeys = QStringLiteral(
    "SELECT m.name, f.id, f.\"from\", f.\"table\", f.\"to\", f.seq FROM sqlite_master m, "
    "pragma_foreign_key_list(m.name) f WHERE m.type = ? ORDER BY m.name, f.id, f.seq");
const QString postgresForeignKeys = QStringLiteral(
    "SELECT r.relname, c.conname, a.attname, f.relname, fa.attname, k.n FROM pg_constraint c "
    "JOIN pg_class r ON r.oid = c.conrelid JOIN pg_namespace n ON n.oid = r.relnamespace "
    "JOIN pg_class f ON f.oid = c.confrelid "
    "CROSS JOIN LATERAL unnest(c.conkey, c.confkey) WITH ORDINALITY AS k(col, fcol, n) "
    "JOIN pg_attribute a ON a.attrelid = c.conrelid AND a.attnum = k.col "
    "JOIN pg_attribute fa ON fa.attrelid = c.confrelid AND fa.attnum = k.fcol "
    "WHERE c.contype::text = ? AND n.nspname = current_schema() ORDER BY r.relname, c.conname, "
    "k.n");
const QString sqlServerForeignKeys = QStringLiteral(
    "SELECT OBJECT_NAME(k.parent_object_id), OBJECT_NAME(k.constraint_object_id), "
    "COL_NAME(k.parent_object_id, k.parent_column_id), OBJECT_NAME(k.referenced_object_id), "
    "COL_NAME(k.referenced_object_id, k.referenced_column_id), k.constraint_column_id "
    "FROM sys.foreign_key_columns k WHERE OBJECT_SCHEMA_NAME(k.parent_object_id) = "
    "SCHEMA_NAME() AND k.constraint_column_id > ? ORDER BY 1, 2, 6");

const QString addressLinkSuffix = QStringLiteral("AddrId");
const QString vehicleLinkSuffix = QStringLiteral("FahrzeugID");

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool sameNames(const QStringList& a, const QStringList& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!sameName(a.at(i), b.at(i)))
            return false;
    }
    return true;
}

struct Catalogue {
    QHash<QString, QStringList> columns;
    QHash<QString, QStringList> primaryKeys;
    QList<Reference> declared;
};

void readRows(DbConnection& connection, const QString& sql, const QVariantList& parameters,
              const std::function<void(const Statement&)>& row)
{
    const auto selection = connection.select(sql, parameters);
    Statement& statement = *selection->statement;
    while (statement.next())
        row(statement);
    statement.finish();
}

Catalogue readCatalogue(DbConnection& connection)
{
    Catalogue catalogue;
    QString columnsSql = sqlServerColumns;
    QVariantList columnsParameters{0};
    QString keysSql = sqlServerForeignKeys;
    QVariantList keysParameters{0};
    if (connection.dialect() == SqlDialect::Sqlite) {
        columnsSql = sqliteColumns;
        columnsParameters = {QStringLiteral("table")};
        keysSql = sqliteForeignKeys;
        keysParameters = {QStringLiteral("table")};
    } else if (connection.dialect() == SqlDialect::PostgreSql) {
        columnsSql = postgresColumns;
        columnsParameters = {QStringLiteral("r"), QStringLiteral("p")};
        keysSql = postgresForeignKeys;
        keysParameters = {QStringLiteral("f")};
    }
    QHash<QString, QMap<int, QString>> keyColumns;
    readRows(connection, columnsSql, columnsParameters, [&](const Statement& row) {
        const QString table = row.value(0).toString();
        if (table.startsWith(QLatin1String("sqlite_")))
            return;
        catalogue.columns[table].append(row.value(1).toString());
        if (const int place = row.value(2).toInt(); place > 0)
            keyColumns[table].insert(place, row.value(1).toString());
    });
    for (auto it = keyColumns.cbegin(); it != keyColumns.cend(); ++it)
        catalogue.primaryKeys.insert(it.key(), it.value().values());

    QString lastKey;
    readRows(connection, keysSql, keysParameters, [&](const Statement& row) {
        const QString table = row.value(0).toString();
        const QString key = table + u'|' + row.value(1).toString();
        if (key != lastKey) {
            catalogue.declared.append(Reference{table, {}, row.value(3).toString(), {}, true});
            lastKey = key;
        }
        Reference& reference = catalogue.declared.last();
        reference.columns.append(row.value(2).toString());
        reference.targetColumns.append(row.value(4).toString());
    });
    // The embedded database leaves out the referenced columns of a key that points at the
    // primary key.
    for (Reference& reference : catalogue.declared) {
        if (!reference.targetColumns.contains(QString()))
            continue;
        for (auto it = catalogue.primaryKeys.cbegin(); it != catalogue.primaryKeys.cend(); ++it) {
            if (sameName(it.key(), reference.target))
                reference.targetColumns = it.value();
        }
    }
    return catalogue;
}

QStringList removalOrderFor(const QList<Reference>& references)
{
    // Kahn's order over the written tables, the default order deciding between tables that
    // no key orders; a cycle leaves the default order.
    QStringList pending;
    for (const WrittenTable& table : writtenTables())
        pending.append(table.name);
    QList<std::pair<QString, QString>> before; // (referencing, referenced)
    for (const Reference& reference : references) {
        const WrittenTable* from = writtenTable(reference.table);
        const WrittenTable* to = writtenTable(reference.target);
        if (reference.declared && from && to && from != to)
            before.append({from->name, to->name});
    }
    QStringList order;
    while (!pending.isEmpty()) {
        qsizetype next = -1;
        for (qsizetype i = 0; i < pending.size() && next < 0; ++i) {
            const QString& candidate = pending.at(i);
            const bool waits = std::any_of(before.cbegin(), before.cend(), [&](const auto& edge) {
                return edge.second == candidate && pending.contains(edge.first);
            });
            if (!waits)
                next = i;
        }
        if (next < 0) {
            order += pending;
            break;
        }
        order.append(pending.takeAt(next));
    }
    return order;
}

} // namespace

QString Reference::describe() const
{
    if (columns.size() == 1)
        return table + u'.' + columns.first();
    return table + QStringLiteral(".(") + columns.join(QStringLiteral(", ")) + u')';
}

SchemaReferences SchemaReferences::read(DbConnection& connection)
{
    const Catalogue catalogue = readCatalogue(connection);
    return fromCatalogue(catalogue.columns, catalogue.declared);
}

SchemaReferences SchemaReferences::fromCatalogue(const QHash<QString, QStringList>& tableColumns,
                                                 const QList<Reference>& declared)
{
    QList<Reference> all;
    for (const Reference& reference : declared) {
        const WrittenTable* target = writtenTable(reference.target);
        if (!target)
            continue;
        Reference normalised = reference;
        normalised.target = target->name;
        all.append(normalised);
    }
    const WrittenTable& adress = adressTable();
    const WrittenTable& fahrzeuge = fahrzeugeTable();
    for (auto it = tableColumns.cbegin(); it != tableColumns.cend(); ++it) {
        for (const QString& column : it.value()) {
            const WrittenTable* target = nullptr;
            if (column.endsWith(addressLinkSuffix, Qt::CaseInsensitive))
                target = &adress;
            else if (column.endsWith(vehicleLinkSuffix, Qt::CaseInsensitive))
                target = &fahrzeuge;
            if (target)
                all.append(
                    Reference{it.key(), {column}, target->name, {target->ownerColumn}, false});
        }
    }

    SchemaReferences result;
    result.removalOrder_ = removalOrderFor(all);
    for (const Reference& reference : std::as_const(all)) {
        const WrittenTable& target = *writtenTable(reference.target);
        const bool toOwner = sameNames(reference.targetColumns, {target.ownerColumn});
        // A key of its own table, or a column read in full for every row considered.
        if (toOwner && reference.columns.size() == 1 &&
            (sameName(reference.table, target.name) &&
             sameName(reference.columns.first(), target.ownerColumn)))
            continue;
        if (toOwner && reference.columns.size() == 1 &&
            isCoveredColumn(reference.table, reference.columns.first()))
            continue;
        const bool known = std::any_of(
            result.references_.cbegin(), result.references_.cend(), [&](const Reference& r) {
                return sameName(r.table, reference.table) &&
                       sameNames(r.columns, reference.columns) &&
                       sameName(r.target, reference.target) &&
                       sameNames(r.targetColumns, reference.targetColumns);
            });
        if (known)
            continue;
        result.references_.append(reference);
        const auto readAlso = [&](const WrittenTable& table, const QStringList& columns) {
            QStringList& extra = result.readColumns_[table.name];
            for (const QString& column : columns) {
                if (!sameName(column, table.ownerColumn) &&
                    !extra.contains(column, Qt::CaseInsensitive))
                    extra.append(column);
            }
        };
        readAlso(target, reference.targetColumns);
        if (const WrittenTable* from = writtenTable(reference.table))
            readAlso(*from, reference.columns);
        if (!writtenTable(reference.table) &&
            !result.referencingTables_.contains(reference.table, Qt::CaseInsensitive))
            result.referencingTables_.append(reference.table);
    }
    std::sort(result.referencingTables_.begin(), result.referencingTables_.end());
    // In the same order on every engine, whatever order its catalogue answers in.
    std::sort(result.references_.begin(), result.references_.end(),
              [](const Reference& a, const Reference& b) {
                  return a.describe().compare(b.describe(), Qt::CaseInsensitive) < 0;
              });
    return result;
}

} // namespace morv
