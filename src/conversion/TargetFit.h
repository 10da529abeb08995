#pragma once

#include "ColumnLimits.h"
#include "ExportFieldNames.h"
#include "RowKind.h"
#include "TargetColumns.h"

#include <QList>
#include <QStringList>
#include <algorithm>
#include <initializer_list>
#include <optional>

namespace morv {

class DatabaseBackend;

// A value of a line, made of export fields, that its column (or columns alike) cannot take as
// it is.
struct Misfit {
    QList<int> fields;
    // The value is its one field as decoded, not a text made of it.
    bool asItStands = false;
    // A number or a date as text; of a text, its length.
    QString value;
    MeasuredLength length;
    QStringList columns; // "Ansprechpartner.AnspName"
    QString limit;       // "50 Zeichen"
    // Why else the database refuses it (a NUL on PostgreSQL); empty where the limit is why.
    QString refusal;
};

// "Feld 6 (Name, 90 Zeichen) passt nicht in Ansprechpartner.AnspName (50 Zeichen)", "Felder 4
// und 6 (Anrede, Name) ergeben 109 Zeichen, passen nicht in …".
QString misfitText(const Misfit& misfit, ExportKind kind);

// The misfit of one value in its column, where it is one; exportFields: the line's decoded
// fields.
std::optional<Misfit> misfitOf(const QVariant& value, const ColumnLimits& limits,
                               const QList<int>& fields, const QStringList& columns,
                               const DatabaseBackend& backend, const QStringList& exportFields);
std::optional<Misfit> misfitOfText(const QString& text, const ColumnLimits& limits,
                                   const QList<int>& fields, const QStringList& columns,
                                   const DatabaseBackend& backend, const QStringList& exportFields);

// Checks the values of a line of one export file before anything of it is sent.
class LineCheck {
public:
    virtual ~LineCheck() = default;
    // One text for each value (or values alike) the target cannot take as it is; empty when it
    // takes them all. fields: decoded, as many as a line of the file has; a line whose key is
    // no number is not checked.
    virtual QStringList misfits(const QStringList& fields) const = 0;
};

// The columns of some kinds of rows whose values, made of export fields, the target may refuse,
// found once in its catalogue, and the check of a line's values against them: each value once,
// whatever columns alike it goes into. A column the catalogue lacks is not checked; writing it
// fails as it always has.
template <typename Source> class ValueCheck {
public:
    ValueCheck(const TargetColumns& target, const DatabaseBackend& backend,
               std::initializer_list<const RowKind<Source>*> kinds)
        : backend_(backend)
    {
        for (const RowKind<Source>* kind : kinds) {
            for (const ColumnValue<Source>& column : kind->columns)
                add(target, kind->table, column);
        }
    }

    void check(const Source& source, QList<Misfit>& out) const
    {
        for (const Check& c : checks_) {
            // Every line comes here: most of its texts fit by their fields' lengths alone.
            if (fitsByItsFields(c, source.fields))
                continue;
            if (std::optional<Misfit> misfit = misfitOf(c.value(source), c.limits, c.fields,
                                                        c.columns, backend_, source.fields))
                out.append(std::move(*misfit));
        }
    }

    // The texts of the misfits of the values made of the source, export fields named as the
    // file of the kind names them: first the fields too long as they stand, which a person
    // corrects, then the texts made of them.
    QStringList misfitTexts(const Source& source, ExportKind kind) const
    {
        QList<Misfit> found;
        check(source, found);
        std::stable_partition(found.begin(), found.end(),
                              [](const Misfit& misfit) { return misfit.asItStands; });
        QStringList texts;
        for (const Misfit& misfit : std::as_const(found))
            texts.append(misfitText(misfit, kind));
        return texts;
    }

    // Whether every value fits by the lengths of the fields it is made of: then none need be
    // made, nor what they are made of.
    bool fitsByFields(const QStringList& fields) const
    {
        return std::all_of(checks_.cbegin(), checks_.cend(),
                           [&fields](const Check& c) { return fitsByItsFields(c, fields); });
    }

    // Whether a value checked is a date, which a line then has to read.
    bool checksDates() const { return checksDates_; }

private:
    struct Check {
        QVariant (*value)(const Source&);
        QList<int> fields;
        qsizetype extraLength;
        ColumnLimits limits;
        QStringList columns;
    };

    static bool fitsByItsFields(const Check& c, const QStringList& fields)
    {
        if (c.limits.kind != ColumnLimits::Kind::Text || c.extraLength < 0)
            return false;
        qint64 units = c.extraLength;
        bool nul = false;
        const bool nulMatters =
            c.limits.refusesNul || c.limits.measure == TextMeasure::SqliteLength;
        for (const int field : c.fields) {
            const QString& text = fields.at(field);
            units += text.size();
            nul = nul || (nulMatters && text.contains(QChar(0)));
        }
        return c.limits.holdsAnyText(units, nul);
    }

    void add(const TargetColumns& target, const QString& table, const ColumnValue<Source>& column)
    {
        if (column.fields.isEmpty())
            return;
        const ColumnLimits* limits = target.find(table, column.name);
        if (!limits || !limits->limitsExportValues())
            return;
        const QString name = table + u'.' + column.name;
        for (Check& c : checks_) {
            if (c.value == column.value && c.limits == *limits) {
                if (!c.columns.contains(name))
                    c.columns.append(name);
                return;
            }
        }
        checks_.append(Check{column.value, column.fields, column.extraLength, *limits, {name}});
        checksDates_ = checksDates_ || limits->kind == ColumnLimits::Kind::Date;
    }

    const DatabaseBackend& backend_;
    QList<Check> checks_;
    // Known once the columns are found: a line that does not fit by its fields alone asks it.
    bool checksDates_ = false;
};

} // namespace morv
