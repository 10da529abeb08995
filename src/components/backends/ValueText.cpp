#include "ValueText.h"

#include "SameStamp.h"

#include <charconv>
#include <iterator>

namespace morv {

namespace {

template <typename Number> void appendNumber(QString& out, Number number)
{
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), number).ptr;
    out += QLatin1String(digits, end - digits);
}

} // namespace

bool isWholeNumber(int typeId)
{
    switch (typeId) {
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
        return true;
    default:
        return false;
    }
}

bool isNullValue(const QVariant& value)
{
    if (value.isNull())
        return true;
    switch (value.typeId()) {
    // Read in place: a set's statements hold thousands of values.
    case QMetaType::QString:
        return static_cast<const QString*>(value.constData())->isNull();
    case QMetaType::QByteArray:
        return value.toByteArray().isNull();
    case QMetaType::QDateTime:
        return !static_cast<const QDateTime*>(value.constData())->isValid();
    case QMetaType::QDate:
        return !value.toDate().isValid();
    case QMetaType::QTime:
        return !value.toTime().isValid();
    default:
        return false;
    }
}

const QString& StampText::of(const QVariant& value)
{
    const QDateTime& time = *static_cast<const QDateTime*>(value.constData());
    if (text_.isNull() || !sameStamp(time, time_)) {
        time_ = time;
        text_ = time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    }
    return text_;
}

void ValueText::append(QString& out, const QVariant& value)
{
    if (isNullValue(value)) {
        out += form_.null;
        return;
    }
    const int type = value.typeId();
    if (isWholeNumber(type)) {
        appendNumber(out, value.toLongLong());
        return;
    }
    switch (type) {
    case QMetaType::Bool:
        out += value.toBool() ? u'1' : u'0';
        return;
    case QMetaType::ULongLong:
        appendNumber(out, value.toULongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        out += QString::number(value.toDouble(), 'g', 17);
        return;
    case QMetaType::QDateTime:
        form_.appendQuoted(out, stamp_.of(value));
        return;
    case QMetaType::QDate:
        form_.appendQuoted(out, form_.date(value.toDate()));
        return;
    case QMetaType::QString:
        form_.appendQuoted(out, *static_cast<const QString*>(value.constData()));
        return;
    default:
        form_.appendQuoted(out, value.toString());
    }
}

} // namespace morv
