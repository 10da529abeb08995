#pragma once

#include <QString>
#include <QVariant>

namespace morv {

class DbRecordset;

// One column of a recordset's current row (or of the row being added).
class DbField {
public:
    DbField(DbRecordset& owner, QString name) : owner_(owner), name_(std::move(name)) {}

    const QString& name() const { return name_; }
    QVariant value() const;
    // Text, 16- and 32-bit whole numbers, QDate, QDateTime, bool, or a null QVariant.
    void setValue(const QVariant& value);
    // Stores the other field's current value.
    void setValue(const DbField& other);
    void setNull() { setValue(QVariant()); }

private:
    DbRecordset& owner_;
    QString name_;
};

// Typed helpers, so each column is written with the width the table expects.
inline QVariant int16Value(qint16 v)
{
    return QVariant::fromValue<qint16>(v);
}
inline QVariant int32Value(qint32 v)
{
    return QVariant::fromValue<qint32>(v);
}

} // namespace morv
