/*
 * Runs prepared statements through one of two engines behind the same interface: Qt's SQL classes,
 * or SQLite's C functions when an embedded handle is given. A caller prepares once, then repeats
 * exec, next and value, and ends each run with finish. On the SQLite side exec already steps to
 * the first row, and flags carry that row over to next. Texts are bound there without a copy, from
 * buffers the statement owns, so these must stay untouched until the next exec. Errors are kept as
 * text and code at the moment they occur.
 */
#include "Statement.h"

#include "OdbcState.h"
#include "SameStamp.h"

#include <QDate>
#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QStringEncoder>
#include <QTimeZone>
#include <cstring>
#include <sqlite3.h>
#include <vector>

namespace morv {

namespace {

QString qtErrorText(const QSqlError& error)
{
    QString text = error.databaseText();
    // The driver's text goes in front, unless the database's text already contains it.
    if (!error.driverText().isEmpty() && !text.contains(error.driverText()))
        text =
            text.isEmpty() ? error.driverText() : error.driverText() + QStringLiteral(": ") + text;
    return text;
}

class QtStatement : public Statement {
public:
    // Forward only has to be set before the query is prepared; the driver then need not keep rows
    // already read.
    explicit QtStatement(const QSqlDatabase& db) : query_(db) { query_.setForwardOnly(true); }

    bool prepare(const QString& sql) override { return query_.prepare(sql); }
    bool exec(const QVariantList& values) override
    {
        for (qsizetype i = 0; i < values.size(); ++i)
            query_.bindValue(int(i), values.at(i));
        return noteState(query_.exec());
    }
    bool execDirect(const QString& sql) override { return noteState(query_.exec(sql)); }
    bool next() override { return query_.next(); }
    QVariant value(int column) const override
    {
        // A NULL comes back as an invalid QVariant, just as from SqliteStatement::value, not as a
        // null of the column's type.
        return query_.isNull(column) ? QVariant() : query_.value(column);
    }
    QStringList columnNames() const override
    {
        const QSqlRecord record = query_.record();
        QStringList names;
        for (int i = 0; i < record.count(); ++i)
            names.append(record.fieldName(i));
        return names;
    }
    void finish() override { query_.finish(); }
    bool hasPendingResults() const override { return query_.isActive() && query_.isSelect(); }
    QVariant lastInsertId() const override { return QVariant(); }
    QString errorText() const override { return qtErrorText(query_.lastError()); }
    qint64 rowsAffected() const override { return query_.numRowsAffected(); }
    QString nativeErrorCode() const override { return query_.lastError().nativeErrorCode(); }
    QString sqlState() const override { return sqlState_; }

private:
    // Read at once: the driver's diagnostics of a statement last only to its next call.
    bool noteState(bool ok)
    {
        // A successful run clears the state, so that of an earlier failure does not linger.
        sqlState_ = ok ? QString() : odbcSqlState(query_.result()->handle());
        return ok;
    }

    QSqlQuery query_;
    QString sqlState_;
};

// Two digits, four for the year: the stored forms "yyyy-MM-dd" and "yyyy-MM-dd HH:mm:ss".
void appendNumber(char*& out, int value, int digits)
{
    // The digits are filled in from the right, with leading zeros: 7 in two digits gives "07". out
    // then moves on past them for the caller.
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = char('0' + value % 10);
        value /= 10;
    }
    out += digits;
}

// The stored form of a date, with the time of day where one is given; 0 for no date, which
// is stored as NULL.
int formatDate(const QDate& date, const QTime* time, char (&text)[20])
{
    int year = 0;
    int month = 0;
    int day = 0;
    date.getDate(&year, &month, &day);
    // The form has room for four digits of a year; years outside 0 to 9999 are treated as no date.
    if (!date.isValid() || year < 0 || year > 9999)
        return 0;
    char* out = text;
    appendNumber(out, year, 4);
    *out++ = '-';
    appendNumber(out, month, 2);
    *out++ = '-';
    appendNumber(out, day, 2);
    if (time) {
        *out++ = ' ';
        appendNumber(out, time->hour(), 2);
        *out++ = ':';
        appendNumber(out, time->minute(), 2);
        *out++ = ':';
        appendNumber(out, time->second(), 2);
    }
    // 10 for a date alone, 19 with the time, which fits the 20 characters. No NUL is written, so
    // callers must pass this length on.
    return int(out - text);
}

int bindDate(sqlite3_stmt* stmt, int index, const QDate& date, const QTime* time)
{
    char text[20];
    const int length = formatDate(date, time, text);
    if (length == 0)
        return sqlite3_bind_null(stmt, index);
    // SQLite has to make its own copy, as text is gone when this function returns.
    return sqlite3_bind_text(stmt, index, text, length, SQLITE_TRANSIENT);
}

// Drives one sqlite3_stmt on a borrowed connection. pendingRow_ means exec has stepped to a row
// that next has not handed out yet, onRow_ that next has handed out a row, and resultOpen_ that
// the result counts as open until finish.
class SqliteStatement : public Statement {
public:
    explicit SqliteStatement(sqlite3* db) : db_(db) {}
    ~SqliteStatement() override { sqlite3_finalize(stmt_); }

    bool prepare(const QString& sql) override
    {
        // Finalizing a null pointer does nothing, so the first prepare needs no check. Clearing
        // stmt_ afterwards keeps the old statement from being finalized twice.
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        resultOpen_ = false;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db_, text.constData(), int(text.size()), &stmt_, nullptr) !=
            SQLITE_OK) {
            noteError();
            return false;
        }
        return true;
    }

    bool exec(const QVariantList& values) override
    {
        // SQLite refuses new values for a statement that is still running; the reset ends the last
        // run but keeps its bindings.
        sqlite3_reset(stmt_);
        // This must come before the first bind, as it may move the buffer that bound texts point
        // into. Bindings of the last run are stale from here on and must be replaced or cleared
        // before the step.
        reserveTexts(values);
        // Values for every placeholder replace all earlier ones anyway.
        if (values.size() < sqlite3_bind_parameter_count(stmt_))
            sqlite3_clear_bindings(stmt_);
        for (qsizetype i = 0; i < values.size(); ++i) {
            // SQLite counts placeholders from 1, the list from 0. One value too many fails here as
            // out of range.
            if (bind(int(i) + 1, values.at(i)) != SQLITE_OK) {
                noteError();
                return false;
            }
        }
        const int rc = sqlite3_step(stmt_);
        // Held as a server holds a result, until finish(), so both paths keep the same rule.
        resultOpen_ = (rc == SQLITE_ROW || rc == SQLITE_DONE) && sqlite3_column_count(stmt_) > 0;
        if (rc == SQLITE_ROW) {
            pendingRow_ = true;
            return true;
        }
        pendingRow_ = false;
        if (rc == SQLITE_DONE) {
            // The count belongs to the connection, so it is taken before another statement can
            // change it.
            changes_ = sqlite3_changes64(db_);
            sqlite3_reset(stmt_);
            return true;
        }
        // Noted before the reset, since later calls on the connection may replace the message.
        noteError();
        sqlite3_reset(stmt_);
        return false;
    }

    bool next() override
    {
        // The first row was already fetched by exec; stepping here would lose it.
        if (pendingRow_) {
            pendingRow_ = false;
            onRow_ = true;
            return true;
        }
        // Without a row there must be no step: SQLite would start the finished statement again
        // from the beginning.
        if (!onRow_)
            return false;
        if (sqlite3_step(stmt_) == SQLITE_ROW)
            return true;
        onRow_ = false;
        sqlite3_reset(stmt_);
        return false;
    }

    QVariant value(int column) const override
    {
        // The type is that of the value in the current row, not of the column's declaration, so
        // one column can yield different types from row to row.
        switch (sqlite3_column_type(stmt_, column)) {
        case SQLITE_INTEGER:
            return QVariant(qlonglong(sqlite3_column_int64(stmt_, column)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(stmt_, column));
        case SQLITE_TEXT:
            // The length is given in bytes and halved for UTF-16 units: "abc" has 6 bytes and 3
            // units. QString copies them, since SQLite's memory lasts only until the next step.
            return QVariant(QString::fromUtf16(
                static_cast<const char16_t*>(sqlite3_column_text16(stmt_, column)),
                sqlite3_column_bytes16(stmt_, column) / 2));
        case SQLITE_BLOB:
            return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt_, column)),
                                       sqlite3_column_bytes(stmt_, column)));
        default:
            return QVariant();
        }
    }

    QStringList columnNames() const override
    {
        QStringList names;
        const int count = sqlite3_column_count(stmt_);
        for (int i = 0; i < count; ++i)
            names.append(QString::fromUtf8(sqlite3_column_name(stmt_, i)));
        return names;
    }

    void finish() override
    {
        pendingRow_ = false;
        onRow_ = false;
        resultOpen_ = false;
        // The statement stays prepared and keeps its values, ready for another exec.
        sqlite3_reset(stmt_);
    }
    bool hasPendingResults() const override { return resultOpen_; }

    QVariant lastInsertId() const override
    {
        // This is the connection's last row id; an insert through another statement on the same
        // connection changes it.
        return QVariant(qlonglong(sqlite3_last_insert_rowid(db_)));
    }
    QString errorText() const override { return error_; }
    qint64 rowsAffected() const override { return changes_; }
    QString nativeErrorCode() const override { return QString::number(errorCode_); }

private:
    int bind(int index, const QVariant& value)
    {
        if (value.isNull())
            return sqlite3_bind_null(stmt_, index);
        switch (value.typeId()) {
        case QMetaType::Bool:
            return sqlite3_bind_int(stmt_, index, value.toBool() ? 1 : 0);
        // Keys and numbers come as these two: read as they are, without a conversion.
        case QMetaType::Int:
            return sqlite3_bind_int64(stmt_, index, *static_cast<const int*>(value.constData()));
        case QMetaType::LongLong:
            return sqlite3_bind_int64(stmt_, index,
                                      *static_cast<const qlonglong*>(value.constData()));
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            return sqlite3_bind_int64(stmt_, index, value.toLongLong());
        case QMetaType::Double:
        case QMetaType::Float:
            return sqlite3_bind_double(stmt_, index, value.toDouble());
        case QMetaType::QDate: {
            return bindDate(stmt_, index, value.toDate(), nullptr);
        }
        case QMetaType::QDateTime: {
            // The rows of a set share one time stamp: its text is made once.
            const QDateTime& at = *static_cast<const QDateTime*>(value.constData());
            if (!stampKnown_ || !sameStamp(at, stamp_)) {
                const QTime time = at.time();
                // A length of 0 is remembered too, so an invalid stamp is bound as NULL without
                // being formatted again.
                stampLength_ = formatDate(at.date(), &time, stampText_);
                stamp_ = at;
                stampKnown_ = true;
            }
            if (stampLength_ == 0)
                return sqlite3_bind_null(stmt_, index);
            // Copied by SQLite, because another stamp in the same run overwrites stampText_ while
            // this one is still bound.
            return sqlite3_bind_text(stmt_, index, stampText_, stampLength_, SQLITE_TRANSIENT);
        }
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            return sqlite3_bind_blob(stmt_, index, bytes.constData(), int(bytes.size()),
                                     SQLITE_TRANSIENT);
        }
        case QMetaType::QString:
            return bindText(index, *static_cast<const QString*>(value.constData()));
        default:
            // Other types are bound as text. reserveTexts has not counted them, so they may land
            // in overflow_.
            return bindText(index, value.toString());
        }
    }

    // Texts are handed over in the database's own encoding, which SQLite would otherwise
    // convert itself, those of one run in one buffer kept until the next run: a statement of a
    // set carries thousands of them, and an allocation each cost more than their encoding.
    void reserveTexts(const QVariantList& values)
    {
        // Frees the texts the last run bound from here; the buffer below only grows, so later runs
        // of the same size need no allocation.
        overflow_.clear();
        qsizetype space = 0;
        for (const QVariant& value : values) {
            if (value.typeId() == QMetaType::QString)
                space += textSpace(*static_cast<const QString*>(value.constData()));
        }
        if (qsizetype(texts_.size()) < space)
            texts_.resize(size_t(space));
        textEnd_ = texts_.data();
    }

    qsizetype textSpace(const QString& text) const
    {
        // An upper bound for the encoded length, plus one for the closing NUL.
        return encoder_.requiredSpace(text.size()) + 1;
    }

    // A text without a NUL character is handed over as ended by one, so that SQLite need not
    // copy it to read it as a string (the width checks do). An empty text is stored as an
    // empty text, never as NULL.
    int bindText(int index, const QString& text)
    {
        // A QVariant holding a null QString is not null itself and gets here. The literal matters:
        // a null pointer would be stored as NULL.
        if (text.isNull())
            return sqlite3_bind_text(stmt_, index, "", 0, SQLITE_STATIC);
        const char* start = nullptr;
        qsizetype length = 0;
        if (textEnd_ && textSpace(text) <= texts_.data() + texts_.size() - textEnd_) {
            char* const end = encoder_.appendToBuffer(textEnd_, text);
            *end = '\0';
            start = textEnd_;
            length = end - textEnd_;
            textEnd_ = end + 1;
        } else {
            // A text made from a value of another kind: the buffer was sized for the others.
            overflow_.push_back(text.toUtf8());
            // When overflow_ grows, its byte arrays move but their characters stay in place, so
            // pointers bound earlier remain valid.
            start = overflow_.back().constData();
            length = overflow_.back().size();
        }
        // A text with a NUL inside, such as a, NUL, b, is bound with its length of 3; with -1
        // SQLite would stop after the a.
        const bool ended = std::memchr(start, '\0', size_t(length)) == nullptr;
        return sqlite3_bind_text(stmt_, index, start, ended ? -1 : int(length), SQLITE_STATIC);
    }

    void noteError()
    {
        error_ = QString::fromUtf8(sqlite3_errmsg(db_));
        errorCode_ = sqlite3_extended_errcode(db_);
    }

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    // Stateless, so nothing of one text, such as half a surrogate pair, carries over into the
    // next.
    QStringEncoder encoder_{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
    std::vector<char> texts_;
    char* textEnd_ = nullptr;
    std::vector<QByteArray> overflow_;
    QDateTime stamp_;
    char stampText_[20] = {};
    int stampLength_ = 0;
    bool stampKnown_ = false;
    bool pendingRow_ = false;
    bool onRow_ = false;
    bool resultOpen_ = false;
    // Stays -1 until a run ends without giving a row.
    qint64 changes_ = -1;
    QString error_;
    int errorCode_ = 0;
};

} // namespace

std::unique_ptr<Statement> Statement::create(const QSqlDatabase& db, sqlite3* embedded)
{
    // The handle alone decides. It is not owned, and must stay open as long as the statement
    // lives.
    if (embedded)
        return std::make_unique<SqliteStatement>(embedded);
    return std::make_unique<QtStatement>(db);
}

} // namespace morv
