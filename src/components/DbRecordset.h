#pragma once

#include "DbFields.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariantList>
#include <optional>

namespace morv {

class DbConnection;

// The rows of one source, walked forward, and the way to add a row to its table.
// The statement is sent only when something reads the result: a recordset opened merely to
// reach a table for AddNew costs no round trip.
class DbRecordset {
public:
    DbRecordset(DbConnection& connection, QString source, QVariantList parameters);
    ~DbRecordset();
    DbRecordset(const DbRecordset&) = delete;
    DbRecordset& operator=(const DbRecordset&) = delete;

    bool isEof();
    void moveNext();
    void addNew();
    void update();
    void close();
    DbFields& fields() { return fields_; }
    const QString& table() const { return table_; }

    // For DbField.
    QString columnName(const QString& name);
    QVariant value(const QString& column);
    void setValue(const QString& column, const QVariant& value);

private:
    enum class Mode { Browsing, Adding, Added };

    void ensureOpen();
    void ensureNotClosed() const;
    void fetchCurrent();
    void rereadAddedRow();

    DbConnection& connection_;
    QString source_;
    QVariantList parameters_;
    QString table_;
    bool executed_ = false;
    bool closed_ = false;
    bool eof_ = true;
    std::optional<QSqlQuery> query_;
    QSqlRecord row_;
    QStringList columns_;
    Mode mode_ = Mode::Browsing;
    QStringList newColumns_;
    QVariantList newValues_;
    QVariant addedRowId_;
    bool addedRowComplete_ = false;
    DbFields fields_;
};

} // namespace morv
