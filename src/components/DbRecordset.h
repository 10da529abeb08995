#pragma once

#include "DbFields.h"

#include "DbConnection.h"

#include <QHash>
#include <QStringList>
#include <QVariantList>
#include <memory>

namespace morv {

class ColumnSet;

// The rows of one source, walked forward, and the way to add a row to its table.
// The statement is sent only when something reads the result: a recordset opened merely to
// reach a table for AddNew costs no round trip. Its rows are then read at once and the
// statement finished, a client-side cursor: no result stays pending while the next statement
// runs, which servers without multiple active result sets refuse.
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
    // The columns names are now resolved against; null before anything was read.
    const ColumnSet* currentColumns() const;
    QVariant value(const QString& column);
    void setValue(const QString& column, const QVariant& value);

private:
    enum class Mode { Browsing, Adding, Added };

    void ensureOpen();
    void ensureNotClosed() const;
    void rereadAddedRow();

    DbConnection& connection_;
    QString source_;
    QVariantList parameters_;
    QString table_;
    bool executed_ = false;
    bool closed_ = false;
    // The result's rows, one after the other, resultColumns_->names().size() values each.
    QVariantList rows_;
    qsizetype rowCount_ = 0;
    qsizetype current_ = 0;
    std::shared_ptr<const ColumnSet> resultColumns_;
    std::shared_ptr<const ColumnSet> tableColumns_;
    Mode mode_ = Mode::Browsing;
    QStringList newColumns_;
    QVariantList newValues_;
    QVariant addedRowId_;
    bool addedRowComplete_ = false;
    // The added row as stored, read back only when a column that was not set is asked for.
    QHash<QString, QVariant> addedRow_;
    DbFields fields_;
};

} // namespace morv
