#include "TargetFit.h"

#include "DatabaseBackend.h"

namespace morv {

namespace {

const QString dateForm = QStringLiteral("dd.MM.yyyy");

// "a", "a und b", "a, b und c"
QString listed(const QStringList& items)
{
    if (items.size() <= 1)
        return items.join(QString());
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" und ") +
           items.last();
}

QString lengthText(const MeasuredLength& length)
{
    return QStringLiteral("%1 %2")
        .arg(length.length)
        .arg(length.bytes ? QStringLiteral("Bytes") : QStringLiteral("Zeichen"));
}

bool isText(const QVariant& value)
{
    return value.typeId() == QMetaType::QString;
}

} // namespace

std::optional<Misfit> misfitOfText(const QString& text, const ColumnLimits& limits,
                                   const QList<int>& fields, const QStringList& columns,
                                   const DatabaseBackend& backend, const QStringList& exportFields)
{
    Misfit misfit{fields, false, QString(), {}, columns, QString(), QString()};
    if (limits.refusesNul)
        misfit.refusal = backend.unstorableText(text);
    if (misfit.refusal.isEmpty() && limits.fits(text))
        return std::nullopt;
    misfit.length = limits.measured(text);
    misfit.limit = limits.limitText(misfit.length.bytes);
    misfit.asItStands = fields.size() == 1 && exportFields.value(fields.first()) == text;
    return misfit;
}

std::optional<Misfit> misfitOf(const QVariant& value, const ColumnLimits& limits,
                               const QList<int>& fields, const QStringList& columns,
                               const DatabaseBackend& backend, const QStringList& exportFields)
{
    Misfit misfit{fields, false, QString(), {}, columns, QString(), QString()};
    switch (limits.kind) {
    case ColumnLimits::Kind::Text:
        if (!isText(value))
            return std::nullopt;
        return misfitOfText(*static_cast<const QString*>(value.constData()), limits, fields,
                            columns, backend, exportFields);
    case ColumnLimits::Kind::Number: {
        bool ok = false;
        const qint64 number = value.toLongLong(&ok);
        if (value.isNull() || !ok || limits.fits(number))
            return std::nullopt;
        misfit.value = QString::number(number);
        break;
    }
    case ColumnLimits::Kind::Date: {
        const QDate date = value.toDate();
        if (!date.isValid() || limits.fits(date))
            return std::nullopt;
        misfit.value = date.toString(dateForm);
        break;
    }
    case ColumnLimits::Kind::Other:
        return std::nullopt;
    }
    misfit.limit = limits.limitText();
    return misfit;
}

QString misfitText(const Misfit& misfit, ExportKind kind)
{
    QStringList numbers;
    QStringList meanings;
    for (const int field : misfit.fields) {
        numbers.append(QString::number(field));
        meanings.append(exportFieldMeaning(kind, field));
    }
    const bool several = misfit.fields.size() > 1;
    const QString fields =
        (several ? QStringLiteral("Felder ") : QStringLiteral("Feld ")) + listed(numbers);
    const QString meaning = meanings.join(QStringLiteral(", "));
    const QString columns = listed(misfit.columns);
    if (!misfit.refusal.isEmpty())
        return QStringLiteral("%1 (%2) %3 nicht in %4: %5")
            .arg(fields, meaning, several ? QStringLiteral("passen") : QStringLiteral("passt"),
                 columns, misfit.refusal);
    if (misfit.asItStands)
        return QStringLiteral("%1 (%2, %3) passt nicht in %4 (%5)")
            .arg(fields, meaning, lengthText(misfit.length), columns, misfit.limit);
    const QString made = misfit.value.isEmpty() ? lengthText(misfit.length) : misfit.value;
    return QStringLiteral("%1 (%2) %3 %4, %5 nicht in %6 (%7)")
        .arg(fields, meaning, several ? QStringLiteral("ergeben") : QStringLiteral("ergibt"), made,
             several ? QStringLiteral("passen") : QStringLiteral("passt"), columns, misfit.limit);
}

} // namespace morv
