// What SQL Server's catalogue is asked, in the login's default schema.
#include "SqlServerBackend.h"

#include <utility>

namespace morv {

CatalogueQuery SqlServerBackend::tableColumns() const
{
    return {QStringLiteral("SELECT t.name, c.name, 0 FROM sys.tables t JOIN sys.columns c ON "
                           "c.object_id = t.object_id WHERE t.schema_id = SCHEMA_ID() AND "
                           "c.column_id > ? ORDER BY t.name, c.column_id"),
            {0}};
}

CatalogueQuery SqlServerBackend::foreignKeys() const
{
    return {QStringLiteral(
                "SELECT OBJECT_NAME(k.parent_object_id), OBJECT_NAME(k.constraint_object_id), "
                "COL_NAME(k.parent_object_id, k.parent_column_id), "
                "OBJECT_NAME(k.referenced_object_id), COL_NAME(k.referenced_object_id, "
                "k.referenced_column_id), k.constraint_column_id FROM sys.foreign_key_columns k "
                "WHERE OBJECT_SCHEMA_NAME(k.parent_object_id) = SCHEMA_NAME() AND "
                "k.constraint_column_id > ? ORDER BY 1, 2, 6"),
            {0}};
}

std::optional<CatalogueQuery>
SqlServerBackend::selfNumberedColumns(const QList<std::pair<QString, QString>>& columns) const
{
    return CatalogueQuery{QStringLiteral("SELECT v.t, v.c FROM %1 WHERE "
                                         "COLUMNPROPERTY(OBJECT_ID(v.t), v.c, 'IsIdentity') = 1")
                              .arg(namesTable(columns, false)),
                          {}};
}

CatalogueQuery SqlServerBackend::columnTypes() const
{
    // The width in characters, as the type declares it (an nvarchar(50) holds 50, not the
    // 100 bytes sys.columns gives), -1 for max.
    return {QStringLiteral("SELECT TABLE_NAME, COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, "
                           "COLLATION_NAME FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = "
                           "SCHEMA_NAME() AND ORDINAL_POSITION > ? ORDER BY TABLE_NAME, "
                           "ORDINAL_POSITION"),
            {0}};
}

namespace {

std::optional<ColumnLimits> serverNumber(const QString& type)
{
    if (type == QLatin1String("tinyint"))
        return ColumnLimits::number(type, 0, 255);
    for (const auto& [name, bytes] :
         {std::pair{"smallint", 2}, std::pair{"int", 4}, std::pair{"bigint", 8}}) {
        if (type == QLatin1String(name))
            return ColumnLimits::signedNumber(type, bytes);
    }
    return std::nullopt;
}

std::optional<ColumnLimits> serverDate(const QString& type)
{
    if (type == QLatin1String("smalldatetime"))
        return ColumnLimits::date(type, QDate(1900, 1, 1), QDate(2079, 6, 6));
    if (type == QLatin1String("datetime"))
        return ColumnLimits::date(type, QDate(1753, 1, 1), QDate(9999, 12, 31));
    if (type == QLatin1String("date") || type == QLatin1String("datetime2") ||
        type == QLatin1String("datetimeoffset"))
        return ColumnLimits::date(type, QDate(1, 1, 1), QDate(9999, 12, 31));
    return std::nullopt;
}

} // namespace

ColumnLimits SqlServerBackend::columnLimits(const QString& type, const QVariant& width,
                                            const QString& collation) const
{
    const QString name = type.toLower();
    // varchar counts bytes of its code page: one a character of an export in a code page of
    // single bytes, more in a UTF-8 collation; nvarchar counts UTF-16 units.
    if (name == QLatin1String("varchar") || name == QLatin1String("char") ||
        name == QLatin1String("text")) {
        const bool utf8 = collation.endsWith(QLatin1String("_UTF8"), Qt::CaseInsensitive);
        return ColumnLimits::text(name, declaredWidth(width),
                                  utf8 ? TextMeasure::Utf8Bytes : TextMeasure::Characters);
    }
    if (name == QLatin1String("nvarchar") || name == QLatin1String("nchar") ||
        name == QLatin1String("ntext"))
        return ColumnLimits::text(name, declaredWidth(width), TextMeasure::Utf16Units);
    if (const std::optional<ColumnLimits> number = serverNumber(name))
        return *number;
    if (const std::optional<ColumnLimits> date = serverDate(name))
        return *date;
    return ColumnLimits::other(name);
}

} // namespace morv
