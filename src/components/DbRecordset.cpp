#include "DbRecordset.h"

#include "ColumnSet.h"
#include "DbConnection.h"
#include "Failure.h"

#include "Statement.h"

namespace morv {

DbRecordset::DbRecordset(DbConnection& connection, QString source, QVariantList parameters)
    : connection_(connection), source_(std::move(source)), parameters_(std::move(parameters)),
      fields_(*this)
{
    table_ = sourceTable(source_);
    if (table_.isEmpty()) {
        throw Failure(FailureNumber::BadSource,
                      QStringLiteral("Quelle nicht verwendbar: %1").arg(source_));
    }
}

DbRecordset::~DbRecordset() = default;

void DbRecordset::ensureNotClosed() const
{
    if (closed_) {
        throw Failure(FailureNumber::NoConnection,
                      QStringLiteral("Der Vorgang ist für ein geschlossenes Recordset (%1) nicht "
                                     "zulässig")
                          .arg(table_));
    }
}

void DbRecordset::ensureOpen()
{
    ensureNotClosed();
    if (executed_)
        return;
    const QString sql =
        isBareTableName(source_) ? QStringLiteral("SELECT * FROM ") + table_ : source_;
    const std::shared_ptr<DbConnection::Selection> selection = connection_.select(sql, parameters_);
    Statement& statement = *selection->statement;
    // Finished on every way out, so the prepared statement goes back to the connection free.
    struct Finish {
        Statement& statement;
        ~Finish() { statement.finish(); }
    } finish{statement};
    resultColumns_ = selection->columns;
    executed_ = true;
    const int width = int(resultColumns_->names().size());
    // Lookups find a row or a few; the company list, the one browse, a few dozen.
    while (statement.next()) {
        if (rowCount_ == 0)
            rows_.reserve(width);
        for (int i = 0; i < width; ++i)
            rows_.append(statement.value(i));
        ++rowCount_;
    }
}

bool DbRecordset::isEof()
{
    if (mode_ != Mode::Browsing)
        return false;
    ensureOpen();
    return current_ >= rowCount_;
}

void DbRecordset::moveNext()
{
    ensureNotClosed();
    if (mode_ != Mode::Browsing) {
        throw Failure(FailureNumber::BadSource,
                      QStringLiteral("MoveNext auf einer neuen Zeile von %1").arg(table_));
    }
    ensureOpen();
    if (current_ >= rowCount_) {
        throw Failure(FailureNumber::BadSource,
                      QStringLiteral("MoveNext hinter der letzten Zeile von %1").arg(table_));
    }
    ++current_;
}

void DbRecordset::addNew()
{
    ensureNotClosed();
    mode_ = Mode::Adding;
    newColumns_.clear();
    newValues_.clear();
    newColumns_.reserve(20);
    newValues_.reserve(20);
    addedRowId_ = QVariant();
    addedRowComplete_ = false;
}

void DbRecordset::update()
{
    ensureNotClosed();
    if (mode_ != Mode::Adding) {
        throw Failure(FailureNumber::UpdateRefused,
                      QStringLiteral("Update ohne AddNew auf %1").arg(table_));
    }
    QString sql;
    if (newColumns_.isEmpty()) {
        sql = QStringLiteral("INSERT INTO [%1] DEFAULT VALUES").arg(table_);
    } else {
        sql.reserve(40 + newColumns_.size() * 24);
        sql += QLatin1String("INSERT INTO [") + table_ + QLatin1String("] (");
        for (qsizetype i = 0; i < newColumns_.size(); ++i) {
            sql.append(i > 0 ? QLatin1String(",[") : QLatin1String("["));
            sql.append(newColumns_.at(i));
            sql.append(u']');
        }
        sql += QLatin1String(") VALUES (?");
        for (qsizetype i = 1; i < newColumns_.size(); ++i)
            sql += QLatin1String(",?");
        sql += u')';
    }
    try {
        addedRowId_ = connection_.execute(sql, newValues_);
    } catch (const Failure& f) {
        // What the failure did to the transaction stays told.
        Failure refused(
            FailureNumber::UpdateRefused,
            QStringLiteral("Zeile in %1 nicht gespeichert: %2").arg(table_, f.description()));
        refused.setLockConflict(f.isLockConflict()).setEffect(f.effect());
        throw refused;
    }
    mode_ = Mode::Added;
}

void DbRecordset::close()
{
    ensureNotClosed();
    rows_.clear();
    rowCount_ = 0;
    closed_ = true;
}

const ColumnSet* DbRecordset::currentColumns() const
{
    if (mode_ == Mode::Browsing)
        return resultColumns_.get(); // null until the result is read
    return tableColumns_.get();
}

QString DbRecordset::columnName(const QString& name)
{
    ensureNotClosed();
    // A row being added has the table's columns; a row being read has the result's, which a
    // SELECT may have narrowed, so the result is fetched first.
    if (mode_ == Mode::Browsing)
        ensureOpen();
    if (mode_ != Mode::Browsing && !tableColumns_)
        tableColumns_ = connection_.tableColumns(table_);
    const std::shared_ptr<const ColumnSet> known =
        mode_ == Mode::Browsing ? resultColumns_ : tableColumns_;
    const int at = known->indexOf(name);
    if (at >= 0)
        return known->names().at(at);
    throw Failure(FailureNumber::UnknownColumn,
                  QStringLiteral("Spalte %1 nicht in %2 gefunden").arg(name, table_));
}

QVariant DbRecordset::value(const QString& column)
{
    if (mode_ == Mode::Browsing) {
        ensureOpen();
        if (current_ >= rowCount_) {
            throw Failure(
                FailureNumber::BadSource,
                QStringLiteral("Keine aktuelle Zeile in %1 (Spalte %2)").arg(table_, column));
        }
        const int at = resultColumns_->indexOf(column);
        return rows_.at(current_ * resultColumns_->names().size() + at);
    }
    for (qsizetype i = 0; i < newColumns_.size(); ++i) {
        if (newColumns_.at(i) == column)
            return newValues_.at(i);
    }
    if (mode_ == Mode::Added) {
        rereadAddedRow();
        const auto stored = addedRow_.constFind(column);
        if (stored == addedRow_.constEnd()) {
            // Better no value than a NULL that was never stored.
            throw Failure(FailureNumber::BadSource,
                          QStringLiteral("Neue Zeile in %1 nicht wieder gelesen (Spalte %2)")
                              .arg(table_, column));
        }
        return stored.value();
    }
    return QVariant();
}

void DbRecordset::rereadAddedRow()
{
    if (addedRowComplete_)
        return;
    // The row as stored, defaults included; asked only when a column that was not set is read.
    addedRow_.clear();
    std::shared_ptr<DbConnection::Selection> row;
    if (addedRowId_.isValid() && !addedRowId_.isNull() && connection_.backend().hasRowids()) {
        row = connection_.select(QStringLiteral("SELECT * FROM [%1] WHERE rowid=?").arg(table_),
                                 {addedRowId_});
    } else {
        qsizetype at = newColumns_.size() - 1;
        while (at >= 0 && newColumns_.at(at).compare(u"RecordID", Qt::CaseInsensitive) != 0)
            --at;
        if (at >= 0) {
            row = connection_.select(
                QStringLiteral("SELECT TOP 1 * FROM [%1] WHERE RecordID=?").arg(table_),
                {newValues_.at(at)});
        }
    }
    if (row) {
        struct Finish {
            Statement& statement;
            ~Finish() { statement.finish(); }
        } finish{*row->statement};
        if (row->statement->next()) {
            const QStringList& names = row->columns->names();
            for (int i = 0; i < names.size(); ++i)
                addedRow_.insert(names.at(i), row->statement->value(i));
        }
    }
    addedRowComplete_ = true;
}

void DbRecordset::setValue(const QString& column, const QVariant& value)
{
    ensureNotClosed();
    if (mode_ != Mode::Adding) {
        throw Failure(FailureNumber::UpdateRefused,
                      QStringLiteral("Wert für %1 ohne AddNew gesetzt (%2)").arg(column, table_));
    }
    const qsizetype at = newColumns_.indexOf(column);
    if (at >= 0) {
        newValues_[at] = value;
    } else {
        newColumns_.append(column);
        newValues_.append(value);
    }
}

DbField& DbFields::item(const QString& name)
{
    // An answer holds while the recordset reads from the same columns (a row being added
    // has the table's, a row read the result's).
    const ColumnSet* columns = owner_.currentColumns();
    for (const Asked& asked : asked_) {
        if (asked.columns == columns && asked.name == name)
            return *asked.field;
    }
    const QString canonical = owner_.columnName(name);
    columns = owner_.currentColumns();
    DbField* field = nullptr;
    for (DbField& existing : items_) {
        if (existing.name() == canonical) {
            field = &existing;
            break;
        }
    }
    if (!field)
        field = &items_.emplace_back(owner_, canonical);
    asked_.push_back(Asked{name, columns, field});
    return *field;
}

QVariant DbField::value() const
{
    return owner_.value(name_);
}

void DbField::setValue(const QVariant& value)
{
    owner_.setValue(name_, value);
}

void DbField::setValue(const DbField& other)
{
    owner_.setValue(name_, other.value());
}

} // namespace morv
