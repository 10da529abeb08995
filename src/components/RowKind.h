#pragma once

#include "DbField.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace morv {

// What a column tells of its row beyond its value, for whoever finds the rows again (the
// undo): the key of the address or vehicle the row hangs on (an address's or vehicle's own key),
// the address and company an owner link names, the number and name of a contact person, the
// plate an owner link shows.
enum class ColumnMeaning {
    Value,
    Owner,
    Address,
    Company,
    ContactNumber,
    FirstName,
    Surname,
    Plate
};

// One column of a kind of row: its name, how its value is made from what the row is made of,
// and what it tells. The record number is no value of the row's own: whoever writes the row
// draws it.
template <typename Source> struct ColumnValue {
    QString name;
    QVariant (*value)(const Source& source) = nullptr;
    ColumnMeaning meaning = ColumnMeaning::Value;
    // The export fields the value is made of, for whoever checks a line's values before they
    // are sent and names the fields; none for what the program makes itself (a stamp, a
    // constant, a key it draws or looks up).
    QList<int> fields = {};
    // Of a text made of those fields: at most how many characters it has beyond theirs
    // together, so that a check need not make it to know that it fits; -1 where that is not
    // known.
    qsizetype extraLength = -1;

    bool isRecordId() const { return value == nullptr; }
};

// A kind of row: its table and its columns, in the order their values are set. It says what a
// row holds, not how it travels: a row added alone and the rows of a set sent together read
// the same declaration.
template <typename Source> struct RowKind {
    QString table;
    QList<ColumnValue<Source>> columns;

    QStringList columnNames() const
    {
        QStringList names;
        names.reserve(columns.size());
        for (const ColumnValue<Source>& column : columns)
            names.append(column.name);
        return names;
    }

    // The column that tells it; every kind has its owner.
    const QString& columnMeaning(ColumnMeaning meaning) const
    {
        for (const ColumnValue<Source>& column : columns) {
            if (column.meaning == meaning)
                return column.name;
        }
        Q_ASSERT_X(false, "RowKind::columnMeaning", qPrintable(table));
        static const QString none;
        return none;
    }
};

// The column RecordID, numbered by whoever writes the row.
template <typename Source> ColumnValue<Source> recordIdColumn()
{
    return {QStringLiteral("RecordID"), nullptr};
}

// Values many kinds share: an export field as decoded, a constant small number.
template <int field, typename Source> QVariant exportField(const Source& source)
{
    return source.fields.at(field);
}
// A column that holds an export field as decoded.
template <int field, typename Source>
ColumnValue<Source> fieldColumn(QString name, ColumnMeaning meaning = ColumnMeaning::Value)
{
    return {std::move(name), exportField<field, Source>, meaning, {field}, 0};
}
template <qint16 number, typename Source> QVariant smallNumber(const Source&)
{
    return int16Value(number);
}

} // namespace morv
