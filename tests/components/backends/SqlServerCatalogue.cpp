#include "SqlServerCatalogue.h"

#include <QHash>
#include <QStringList>
#include <QVariantList>
#include <sqlite3.h>

namespace morv::test {

namespace {

// What the functions answer from: the model, and the objects by their numbers.
struct Catalogue {
    SqlServerModel model;
    QHash<QString, qint64> objectIds; // by name in lower case
    QHash<qint64, QString> objectNames;
    QHash<QPair<qint64, qint64>, QString> columnNames;
};

constexpr int textType = 167; // varchar
constexpr int dateType = 61;  // datetime
constexpr int smallType = 52; // smallint
constexpr int intType = 56;   // int

class Engine {
public:
    explicit Engine(sqlite3* engine) : engine_(engine) {}

    QList<QVariantList> rows(const QString& sql, const QVariantList& values = {})
    {
        QList<QVariantList> rows;
        sqlite3_stmt* statement = nullptr;
        if (!check(sqlite3_prepare_v2(engine_, sql.toUtf8().constData(), -1, &statement, nullptr)))
            return rows;
        for (int i = 0; i < values.size(); ++i) {
            if (values.at(i).isNull())
                sqlite3_bind_null(statement, i + 1);
            else if (values.at(i).typeId() == QMetaType::QString)
                sqlite3_bind_text(statement, i + 1, values.at(i).toString().toUtf8().constData(),
                                  -1, SQLITE_TRANSIENT);
            else
                sqlite3_bind_int64(statement, i + 1, values.at(i).toLongLong());
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QVariantList row;
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                row.append(sqlite3_column_type(statement, c) == SQLITE_NULL
                               ? QVariant()
                               : QVariant(QString::fromUtf8(reinterpret_cast<const char*>(
                                     sqlite3_column_text(statement, c)))));
            }
            rows.append(row);
        }
        check(sqlite3_finalize(statement));
        return rows;
    }
    void exec(const QString& sql, const QVariantList& values = {}) { rows(sql, values); }
    bool check(int code)
    {
        if (code != SQLITE_OK && error_.isEmpty())
            error_ = QString::fromUtf8(sqlite3_errmsg(engine_));
        return code == SQLITE_OK;
    }
    const QString& error() const { return error_; }

private:
    sqlite3* engine_;
    QString error_;
};

int typeOf(const QString& declared)
{
    const QString type = declared.toUpper();
    if (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("TEXT")))
        return textType;
    if (type.contains(QLatin1String("DATE")))
        return dateType;
    return type.contains(QLatin1String("SMALLINT")) ? smallType : intType;
}

void addColumns(Engine& engine, sqlite3* handle, Catalogue& catalogue, qint64 table,
                const QString& name)
{
    const QList<QVariantList> columns =
        engine.rows(QStringLiteral("SELECT cid + 1, name, type, \"notnull\", dflt_value FROM "
                                   "pragma_table_info(?, 'main')"),
                    {name});
    for (const QVariantList& column : columns) {
        const qint64 id = column.at(0).toLongLong();
        const QString columnName = column.at(1).toString();
        catalogue.columnNames.insert({table, id}, columnName);
        const int type = typeOf(column.at(2).toString());
        const char* collation = nullptr;
        sqlite3_table_column_metadata(handle, "main", name.toUtf8().constData(),
                                      columnName.toUtf8().constData(), nullptr, &collation, nullptr,
                                      nullptr, nullptr);
        const bool ignoresCase = collation && qstricmp(collation, "NOCASE") == 0;
        engine.exec(QStringLiteral("INSERT INTO sys.columns VALUES (?, ?, ?, ?, ?, ?, 0, 0, ?)"),
                    {table, id, columnName,
                     type == textType
                         ? QVariant(ignoresCase ? catalogue.model.caseInsensitiveCollation
                                                : catalogue.model.collation)
                         : QVariant(),
                     column.at(3).toInt() == 0 ? 1 : 0,
                     column.at(4).isNull() ? 0 : 100000 + table * 1000 + id, type});
    }
}

void addConstraints(Engine& engine, Catalogue& catalogue, qint64 table, const QString& name,
                    const QString& sql)
{
    const QString text = sql.toUpper().replace(QLatin1String("CHECK("), QLatin1String("CHECK ("));
    const qsizetype checks = text.count(QLatin1String(" CHECK ("));
    for (qsizetype n = 1; n <= checks; ++n)
        engine.exec(
            QStringLiteral("INSERT INTO sys.check_constraints VALUES (?, ?, ?, 1)"),
            {200000 + table * 1000 + n, table, QStringLiteral("CK_%1_%2").arg(name).arg(n)});
    for (const QVariantList& key :
         engine.rows(QStringLiteral("SELECT id, seq + 1, \"table\", \"from\", \"to\" FROM "
                                    "pragma_foreign_key_list(?, 'main')"),
                     {name})) {
        const qint64 keyId = 300000 + table * 1000 + key.at(0).toLongLong();
        catalogue.objectNames.insert(keyId,
                                     QStringLiteral("FK_%1_%2").arg(name, key.at(0).toString()));
        const qint64 referenced = catalogue.objectIds.value(key.at(2).toString().toLower());
        qint64 from = 0;
        qint64 to = 1;
        for (auto it = catalogue.columnNames.cbegin(); it != catalogue.columnNames.cend(); ++it) {
            if (it.key().first == table &&
                it.value().compare(key.at(3).toString(), Qt::CaseInsensitive) == 0)
                from = it.key().second;
            if (it.key().first == referenced && !key.at(4).isNull() &&
                it.value().compare(key.at(4).toString(), Qt::CaseInsensitive) == 0)
                to = it.key().second;
        }
        engine.exec(QStringLiteral("INSERT INTO sys.foreign_key_columns VALUES (?, ?, ?, ?, ?, ?)"),
                    {keyId, key.at(1).toLongLong(), table, from, referenced, to});
    }
}

void fill(Engine& engine, sqlite3* handle, Catalogue& catalogue)
{
    const QList<QVariantList> tables = engine.rows(QStringLiteral(
        "SELECT name, sql FROM main.sqlite_master WHERE type = 'table' AND name NOT LIKE "
        "'sqlite%' ORDER BY name"));
    qint64 id = 0;
    for (const QVariantList& table : tables) {
        const QString name = table.at(0).toString();
        catalogue.objectIds.insert(name.toLower(), ++id);
        catalogue.objectNames.insert(id, name);
        engine.exec(QStringLiteral("INSERT INTO sys.tables VALUES (?, ?, 1)"), {id, name});
        addColumns(engine, handle, catalogue, id, name);
        engine.exec(QStringLiteral("INSERT INTO sys.partitions SELECT ?, 0, COUNT(*) FROM "
                                   "main.\"%1\"")
                        .arg(name),
                    {id});
    }
    for (const QVariantList& table : tables) {
        const QString name = table.at(0).toString();
        addConstraints(engine, catalogue, catalogue.objectIds.value(name.toLower()), name,
                       table.at(1).toString());
    }
    for (const QVariantList& trigger : engine.rows(QStringLiteral(
             "SELECT name, tbl_name FROM main.sqlite_master WHERE type = 'trigger'"))) {
        engine.exec(QStringLiteral("INSERT INTO sys.triggers VALUES (?, ?, ?, 0, 0)"),
                    {400000 + (++id), catalogue.objectIds.value(trigger.at(1).toString().toLower()),
                     trigger.at(0).toString()});
    }
    engine.exec(QStringLiteral("INSERT INTO sys.databases VALUES (5, ?, ?)"),
                {catalogue.model.database, catalogue.model.compatibilityLevel});
}

Catalogue& catalogueOf(sqlite3_context* context)
{
    return *static_cast<Catalogue*>(sqlite3_user_data(context));
}

QString text(sqlite3_value* value)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(value)));
}

void result(sqlite3_context* context, const QString& value)
{
    sqlite3_result_text(context, value.toUtf8().constData(), -1, SQLITE_TRANSIENT);
}

// "[dbo].[Adress]", "dbo.Adress" and "Adress" name the same object.
QString objectName(const QString& name)
{
    QString bare = name;
    bare.remove(u'[').remove(u']');
    if (bare.startsWith(QLatin1String("dbo."), Qt::CaseInsensitive))
        bare = bare.mid(4);
    return bare.toLower();
}

void objectId(sqlite3_context* context, int, sqlite3_value** argv)
{
    const Catalogue& catalogue = catalogueOf(context);
    const auto id = catalogue.objectIds.constFind(objectName(text(argv[0])));
    if (id == catalogue.objectIds.constEnd())
        sqlite3_result_null(context);
    else
        sqlite3_result_int64(context, id.value());
}

void objectNameOf(sqlite3_context* context, int, sqlite3_value** argv)
{
    const Catalogue& catalogue = catalogueOf(context);
    const auto name = catalogue.objectNames.constFind(sqlite3_value_int64(argv[0]));
    if (name == catalogue.objectNames.constEnd())
        sqlite3_result_null(context);
    else
        result(context, name.value());
}

void columnName(sqlite3_context* context, int, sqlite3_value** argv)
{
    const Catalogue& catalogue = catalogueOf(context);
    const auto name = catalogue.columnNames.constFind(
        {sqlite3_value_int64(argv[0]), sqlite3_value_int64(argv[1])});
    if (name == catalogue.columnNames.constEnd())
        sqlite3_result_null(context);
    else
        result(context, name.value());
}

void serverProperty(sqlite3_context* context, int, sqlite3_value** argv)
{
    const Catalogue& catalogue = catalogueOf(context);
    const QString property = text(argv[0]);
    if (property == QLatin1String("ProductVersion"))
        result(context, catalogue.model.productVersion);
    else if (property == QLatin1String("Edition"))
        result(context, catalogue.model.edition);
    else
        sqlite3_result_null(context);
}

void collationProperty(sqlite3_context* context, int, sqlite3_value** argv)
{
    // Ignore kana and width, and case where the name says so.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL ||
        text(argv[1]) != QLatin1String("ComparisonStyle"))
        sqlite3_result_null(context);
    else
        sqlite3_result_int(context, text(argv[0]).contains(QLatin1String("_CI")) ? 196609 : 196608);
}

void hasPermsByName(sqlite3_context* context, int, sqlite3_value** argv)
{
    const Catalogue& catalogue = catalogueOf(context);
    const QString name = objectName(text(argv[0]));
    const QString right = text(argv[2]);
    if (name == QLatin1String("sys.sp_getapplock")) {
        sqlite3_result_int(context, catalogue.model.mayTakeApplicationLock ? 1 : 0);
        return;
    }
    if (!catalogue.objectIds.contains(name)) {
        sqlite3_result_null(context);
        return;
    }
    for (const auto& [table, denied] : catalogue.model.denied) {
        if (table.toLower() == name && denied.compare(right, Qt::CaseInsensitive) == 0) {
            sqlite3_result_int(context, 0);
            return;
        }
    }
    sqlite3_result_int(context, 1);
}

void textEnd(sqlite3_context* context, sqlite3_value** argv, bool left)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const QString value = text(argv[0]);
    const int n = sqlite3_value_int(argv[1]);
    result(context, left ? value.left(n) : value.right(n));
}

void columnProperty(sqlite3_context* context, int, sqlite3_value**)
{
    // No column of the model is an identity.
    sqlite3_result_int(context, 0);
}

struct Function {
    const char* name;
    int arguments;
    void (*call)(sqlite3_context*, int, sqlite3_value**);
};

} // namespace

bool addSqlServerCatalogue(sqlite3* engine, const SqlServerModel& model, QString* error)
{
    Engine sql(engine);
    sql.exec(QStringLiteral("ATTACH ':memory:' AS sys"));
    for (const char* table :
         {"tables (object_id, name, schema_id)",
          "columns (object_id, column_id, name, collation_name, is_nullable, "
          "default_object_id, is_identity, is_computed, system_type_id)",
          "check_constraints (object_id, parent_object_id, name, schema_id)",
          "foreign_key_columns (constraint_object_id, constraint_column_id, parent_object_id, "
          "parent_column_id, referenced_object_id, referenced_column_id)",
          "triggers (object_id, parent_id, name, is_disabled, is_instead_of_trigger)",
          "partitions (object_id, index_id, rows)",
          "databases (database_id, name, compatibility_level)"})
        sql.exec(QStringLiteral("CREATE TABLE sys.") + QLatin1String(table));
    auto* catalogue = new Catalogue{model, {}, {}, {}};
    fill(sql, engine, *catalogue);
    const Function functions[] = {
        {"OBJECT_ID", 1, objectId},
        {"OBJECT_NAME", 1, objectNameOf},
        {"COL_NAME", 2, columnName},
        {"SERVERPROPERTY", 1, serverProperty},
        {"COLLATIONPROPERTY", 2, collationProperty},
        {"HAS_PERMS_BY_NAME", 3, hasPermsByName},
        {"COLUMNPROPERTY", 3, columnProperty},
        {"sqlserver_left", 2,
         [](sqlite3_context* c, int, sqlite3_value** v) { textEnd(c, v, true); }},
        {"sqlserver_right", 2,
         [](sqlite3_context* c, int, sqlite3_value** v) { textEnd(c, v, false); }},
        {"SCHEMA_ID", 0,
         [](sqlite3_context* c, int, sqlite3_value**) { sqlite3_result_int(c, 1); }},
        {"DB_ID", 0, [](sqlite3_context* c, int, sqlite3_value**) { sqlite3_result_int(c, 5); }},
        {"SCHEMA_NAME", 0,
         [](sqlite3_context* c, int, sqlite3_value**) { result(c, QStringLiteral("dbo")); }},
        {"OBJECT_SCHEMA_NAME", 1,
         [](sqlite3_context* c, int, sqlite3_value**) { result(c, QStringLiteral("dbo")); }},
        {"DB_NAME", 0,
         [](sqlite3_context* c, int, sqlite3_value**) {
             result(c, catalogueOf(c).model.database);
         }},
        {"SUSER_SNAME", 0,
         [](sqlite3_context* c, int, sqlite3_value**) { result(c, catalogueOf(c).model.login); }},
    };
    void (*const release)(void*) = [](void* data) { delete static_cast<Catalogue*>(data); };
    bool first = true;
    for (const Function& function : functions) {
        // The catalogue goes with the first function, when the connection closes.
        sql.check(sqlite3_create_function_v2(engine, function.name, function.arguments, SQLITE_UTF8,
                                             catalogue, function.call, nullptr, nullptr,
                                             first ? release : nullptr));
        first = false;
    }
    if (error)
        *error = sql.error();
    return sql.error().isEmpty();
}

} // namespace morv::test
