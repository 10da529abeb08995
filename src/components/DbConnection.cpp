#include "DbConnection.h"

#include "ColumnSet.h"
#include "ConnectString.h"
#include "DbRecordset.h"
#include "Failure.h"
#include "Statement.h"
#include "StatementObserver.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <sqlite3.h>
#include <utility>

namespace morv {

namespace {
// Lines converted in sets use a few statement shapes per table besides the lookups.
constexpr qsizetype maxPreparedStatements = 128;

const QString notStoredText = QStringLiteral("Transaktion nicht gespeichert");
const QString outcomeUnknownText =
    QStringLiteral("Ob die Transaktion gespeichert wurde, ist unbekannt");
// Asked of a server after a failed COMMIT: does the connection still answer?
const QString probeText = QStringLiteral("SELECT 1");

QString errorText(const QSqlError& error)
{
    QString text = error.databaseText();
    if (!error.driverText().isEmpty() && !text.contains(error.driverText()))
        text =
            text.isEmpty() ? error.driverText() : error.driverText() + QStringLiteral(": ") + text;
    return text;
}
} // namespace

DbConnection::DbConnection(const QString& qtConnectionName, SqlDialect dialect, QStringList secrets,
                           QString target)
    : name_(qtConnectionName), db_(QSqlDatabase::database(qtConnectionName, false)),
      secrets_(std::move(secrets)), target_(std::move(target)),
      embedded_(db_.driverName() == QLatin1String("QSQLITE"))
{
    if (embedded_ && db_.driver()) {
        const QVariant handle = db_.driver()->handle();
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
            sqlite_ = *static_cast<sqlite3* const*>(handle.constData());
    }
    backend_ = DatabaseBackend::create(dialect, embedded_, sqlite_);
}

DbConnection::~DbConnection()
{
    // An unfinished unit of work is not kept: the line it belongs to was not completed.
    if (inTransaction_ || reading_)
        backend_->rollbackOnClose(db_);
    backend_.reset();
    prepared_.clear();
    selections_.clear();
    directStatement_.reset();
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
}

std::unique_ptr<DbRecordset> DbConnection::openRecordset(const QString& source, int, int, int)
{
    return openRecordset(source, QVariantList());
}

std::unique_ptr<DbRecordset> DbConnection::openRecordset(const QString& source,
                                                         const QVariantList& parameters)
{
    return std::make_unique<DbRecordset>(*this, source, parameters);
}

std::unique_ptr<Statement> DbConnection::makeStatement() const
{
    return statementFactory_ ? statementFactory_() : Statement::create(db_, sqlite_);
}

void DbConnection::ensureNoPendingResults(const QString& sql) const
{
    if (!strictResults_)
        return;
    const std::shared_ptr<Selection> last = lastSelection_.lock();
    if (last && last->statement->hasPendingResults()) {
        throw failure(FailureNumber::QueryRejected,
                      QStringLiteral("Die Ergebnisse von \"%1\" sind noch nicht zu Ende gelesen, "
                                     "als \"%2\" beginnt")
                          .arg(last->sql, sql),
                      QString());
    }
}

void DbConnection::notify(const QString& sql)
{
    if (observer_) {
        try {
            observer_->beforeStatement(sql);
        } catch (const Failure& failure) {
            // A failure planted here never reached the engine; one that says what it did to
            // the transaction stands for the engine's own.
            if (failure.effect() != FailureEffect::Statement)
                noteFailure(failure);
            throw;
        }
    }
    ++statementCount_;
}

void DbConnection::refuseIfTransactionLost() const
{
    // Whatever would run now would run outside any transaction: the server has ended it.
    if (lostTransaction_)
        throw *lostTransaction_;
}

std::shared_ptr<DbConnection::Selection> DbConnection::select(const QString& sql,
                                                              const QVariantList& parameters)
{
    const QString text = backend_->inDialect(sql);
    refuseIfTransactionLost();
    ensureNoPendingResults(text);
    notify(text);
    sendDeferredControl();
    // Lookups differ only in their key: as placeholders they share one prepared statement.
    QVariantList values = parameters;
    const QString form = parameters.isEmpty()
                             ? parameterizeLiterals(text, values, backend_->textParameter(8000))
                             : text;
    std::shared_ptr<Selection> selection;
    auto cached = selections_.find(form);
    bool prepared = false;
    if (cached != selections_.end() && cached.value().use_count() == 1) {
        selection = cached.value();
        prepared = true;
    } else {
        selection = std::make_shared<Selection>();
        selection->statement = makeStatement();
        selection->sql = form;
        if (cached == selections_.end()) {
            if (selections_.size() >= maxPreparedStatements)
                selections_.clear();
            selections_.insert(form, selection);
        }
    }
    Statement& statement = *selection->statement;
    lastSelection_ = selection;
    bool ok = prepared || statement.prepare(form);
    if (ok) {
        if (!sqlite_) {
            for (QVariant& value : values)
                value = toDriverValue(value);
        }
        ok = statement.exec(values);
    }
    if (!ok) {
        const Failure refused =
            failure(FailureNumber::QueryRejected, QStringLiteral("Abfrage abgelehnt: %1").arg(sql),
                    statement);
        statement.finish();
        noteFailure(refused);
        selections_.remove(form);
        throw refused;
    }
    if (!selection->columns)
        selection->columns = std::make_shared<const ColumnSet>(statement.columnNames());
    return selection;
}

void DbConnection::readRows(const QString& sql, const QVariantList& parameters,
                            const std::function<void(const Statement&)>& row)
{
    const std::shared_ptr<Selection> selection = select(sql, parameters);
    Statement& statement = *selection->statement;
    while (statement.next())
        row(statement);
    statement.finish();
}

std::shared_ptr<Statement>
DbConnection::preparedStatement(const QString& text, FailureNumber refusal, const QString& sql)
{
    auto it = prepared_.find(text);
    if (it != prepared_.end())
        return it.value();
    std::shared_ptr<Statement> statement = makeStatement();
    if (!statement->prepare(text)) {
        const Failure refused =
            failure(refusal, QStringLiteral("Anweisung abgelehnt: %1").arg(sql), *statement);
        noteFailure(refused);
        throw refused;
    }
    if (prepared_.size() >= maxPreparedStatements)
        prepared_.clear();
    prepared_.insert(text, statement);
    return statement;
}

QVariant DbConnection::execute(const QString& sql, const QVariantList& parameters)
{
    const QString text = backend_->inDialect(sql);
    refuseIfTransactionLost();
    ensureNoPendingResults(text);
    if (writeHook_)
        writeHook_();
    const std::shared_ptr<Statement> statement =
        preparedStatement(text, FailureNumber::UpdateRefused, sql);
    notify(text);
    sendDeferredControl();
    // SQLite's own statements take every value as it is; Qt's drivers need some adjusted.
    bool ok;
    if (sqlite_) {
        ok = statement->exec(parameters);
    } else {
        QVariantList values;
        values.reserve(parameters.size());
        for (const QVariant& value : parameters)
            values.append(toDriverValue(value));
        ok = statement->exec(values);
    }
    if (!ok) {
        const Failure refused =
            failure(FailureNumber::UpdateRefused,
                    QStringLiteral("Anweisung abgelehnt: %1").arg(sql), *statement);
        statement->finish();
        noteFailure(refused);
        throw refused;
    }
    // Only SQLite knows the new row's id without another round trip; Qt's ODBC driver would
    // ask SQL Server for @@IDENTITY (which Orb's keys are not) and warns for other engines.
    const QVariant id = embedded_ ? statement->lastInsertId() : QVariant();
    lastRowsAffected_ = statement->rowsAffected();
    statement->finish();
    return id;
}

void DbConnection::runControl(const QString& sql, bool takesDeferred)
{
    refuseIfTransactionLost();
    ensureNoPendingResults(sql);
    notify(sql);
    if (deferredControl_.isEmpty() || !takesDeferred) {
        sendDeferredControl();
        sendControl(sql, sql);
    } else {
        sendControl(std::exchange(deferredControl_, QString()) + QLatin1String("; ") + sql, sql);
    }
}

void DbConnection::deferControl(const QString& sql)
{
    refuseIfTransactionLost();
    ensureNoPendingResults(sql);
    notify(sql);
    sendDeferredControl();
    deferredControl_ = sql;
}

void DbConnection::sendDeferredControl()
{
    if (!deferredControl_.isEmpty()) {
        const QString deferred = std::exchange(deferredControl_, QString());
        sendControl(deferred, deferred);
    }
}

void DbConnection::sendControl(const QString& text, const QString& sql)
{
    // A server's commands go as they are, unprepared. SQL Server runs a prepared statement in
    // a scope of its own: a SET would end with it, and a BEGIN TRANSACTION in it would count as
    // left unbalanced. psqlODBC, preparing a statement while the transaction is aborted (the
    // roll back to the savepoint after a failure), can meet a plan of a failed statement it
    // left on the server ("prepared statement … already exists").
    const bool direct = !embedded_;
    std::shared_ptr<Statement> statement;
    if (direct) {
        if (!directStatement_)
            directStatement_ = makeStatement();
        statement = directStatement_;
    } else {
        statement = preparedStatement(text, FailureNumber::QueryRejected, sql);
    }
    if (!(direct ? statement->execDirect(text) : statement->exec({}))) {
        const Failure refused =
            failure(FailureNumber::QueryRejected,
                    QStringLiteral("Anweisung abgelehnt: %1").arg(sql), *statement);
        statement->finish();
        noteFailure(refused);
        throw refused;
    }
    statement->finish();
}

void DbConnection::noteFailure(const Failure& failure)
{
    if (!inTransaction_)
        return;
    if (failure.effect() == FailureEffect::TransactionLost)
        lostTransaction_ = failure;
    // Some servers have undone or stopped the whole transaction after any failure of a
    // statement in it, and a COMMIT would not say so.
    if (!embedded_ || failure.effect() != FailureEffect::Statement)
        failedInTransaction_ = true;
}

void DbConnection::endTransaction()
{
    deferredControl_.clear();
    inTransaction_ = false;
    failedInTransaction_ = false;
    lostTransaction_.reset();
    lockedTables_.clear();
    tablesToLockAtStart_ = askedTables_;
    askedTables_.clear();
    ++transactionGeneration_;
}

void DbConnection::setWriteTables(const QStringList& tables)
{
    if (tables == writeTables_)
        return;
    writeTables_ = tables;
    // The tables written before are not those the next batch writes.
    tablesToLockAtStart_.clear();
}

bool DbConnection::lockForWriting(const QString& table)
{
    if (backend_->locksWholeDatabase())
        return holdsWriteLock();
    if (!inTransaction_)
        return false;
    // The tables written together are locked together, always in the same order: two clients
    // that take them so cannot deadlock over the order.
    const QStringList group = writeTables_.contains(table) ? writeTables_ : QStringList{table};
    if (!lockedTables_.contains(table)) {
        QStringList tables = group;
        tables.removeIf([this](const QString& t) { return lockedTables_.contains(t); });
        lockTables(tables);
    }
    for (const QString& t : group) {
        if (!askedTables_.contains(t))
            askedTables_.append(t);
    }
    return true;
}

void DbConnection::lockTables(const QStringList& tables)
{
    // Other writers wait for the end of the batch, as they do for the embedded database's
    // write lock; readers go on.
    for (const QString& lock : backend_->tableLocks(tables))
        runControl(lock);
    for (const QString& table : tables) {
        if (!lockedTables_.contains(table))
            lockedTables_.append(table);
    }
}

void DbConnection::beginTransaction()
{
    endReading();
    tidyUpAfterCommit();
    backend_->beginTransaction(*this);
    inTransaction_ = true;
    // The tables the last transaction wrote are locked at once, so that not even a batch's
    // first line looks up a key that another client could take before the line's insert.
    if (!backend_->locksWholeDatabase() && !tablesToLockAtStart_.isEmpty())
        lockTables(tablesToLockAtStart_);
}

void DbConnection::beginByDriver()
{
    ensureNoPendingResults(QStringLiteral("BEGIN TRANSACTION"));
    notify(QStringLiteral("BEGIN TRANSACTION"));
    if (!db_.transaction()) {
        throw failure(FailureNumber::QueryRejected, QStringLiteral("Transaktion nicht begonnen"),
                      errorText(db_.lastError()));
    }
}

void DbConnection::commitTransaction()
{
    // What ended the transaction on the server is the reason to give, not that it is gone.
    refuseIfTransactionLost();
    ensureNoPendingResults(QStringLiteral("COMMIT"));
    if (failedInTransaction_) {
        // The transaction stays open for the caller's roll back.
        throw failure(FailureNumber::UpdateRefused, notStoredText,
                      QStringLiteral("eine Anweisung darin ist gescheitert"));
    }
    try {
        backend_->commitTransaction(*this);
    } catch (const Failure& refused) {
        throw commitFailed(refused);
    }
    committedTables_ = askedTables_;
    endTransaction();
    tidyUpDue_ = true;
}

void DbConnection::commitByDriver()
{
    // The commit releases every savepoint.
    notify(QStringLiteral("COMMIT"));
    deferredControl_.clear();
    if (!db_.commit())
        throw failure(FailureNumber::UpdateRefused, notStoredText, errorText(db_.lastError()));
}

Failure DbConnection::commitFailed(const Failure& refused) noexcept
{
    // A COMMIT is never sent twice: a driver that has lost its connection may answer the
    // second one itself, with success, as if there were nothing left to commit. Whatever the
    // engine still holds of the transaction is rolled back.
    //
    // A failure that says the engine rolled the transaction back (a deadlock's victim) is
    // taken at its word. Otherwise the embedded engine that has left the transaction has
    // stored it or rolled it back by itself, which an I/O error may leave undecided until the
    // file is next opened; a server that still answers refused the COMMIT and stored nothing,
    // one that does not may have stored it before the connection died.
    const bool rolledBack = refused.effect() == FailureEffect::TransactionLost;
    bool unknown = !rolledBack && embedded_ && sqlite_ && sqlite3_get_autocommit(sqlite_);
    try {
        rollbackTransaction();
    } catch (...) {
        // Gone with the connection, or left to the engine, which rolls back when it closes.
    }
    if (!rolledBack && !embedded_)
        unknown = !answers();
    if (!unknown) {
        Failure lost = refused;
        return lost.setEffect(FailureEffect::TransactionLost);
    }
    QString reason = refused.description();
    if (reason.startsWith(notStoredText))
        reason.remove(0, notStoredText.size());
    else
        reason.prepend(QStringLiteral(": "));
    Failure told = refused.withDescription(outcomeUnknownText + reason);
    return told.setLockConflict(false).setEffect(FailureEffect::OutcomeUnknown);
}

bool DbConnection::answers() noexcept
{
    try {
        runControl(probeText);
        return true;
    } catch (...) {
        return false;
    }
}

void DbConnection::tidyUpAfterCommit() noexcept
{
    if (!tidyUpDue_)
        return;
    tidyUpDue_ = false;
    backend_->tidyUpAfterCommit(*this, committedTables_);
}

void DbConnection::beforeHousekeeping(const QString& sql) noexcept
{
    if (!observer_)
        return;
    try {
        observer_->beforeHousekeeping(sql);
    } catch (...) {
        // Housekeeping is not stopped.
    }
}

void DbConnection::rollbackTransaction()
{
    endTransaction();
    backend_->rollbackTransaction(*this);
}

void DbConnection::rollbackByDriver()
{
    ensureNoPendingResults(QStringLiteral("ROLLBACK"));
    notify(QStringLiteral("ROLLBACK"));
    if (!db_.rollback()) {
        throw failure(FailureNumber::QueryRejected,
                      QStringLiteral("Transaktion nicht zurückgenommen"),
                      errorText(db_.lastError()));
    }
}

void DbConnection::beginReading()
{
    if (inTransaction_ || reading_)
        return;
    reading_ = backend_->beginReading(*this);
}

void DbConnection::endReading()
{
    if (!reading_)
        return;
    reading_ = false;
    try {
        backend_->endReading(*this);
    } catch (...) {
        // Whatever kept the snapshot from ending, it must not outlive this call.
        db_.rollback();
        throw;
    }
}

QString DbConnection::embeddedFile() const
{
    return embedded_ ? db_.databaseName() : QString();
}

OdbcDriverInfo DbConnection::odbcDriver() const
{
    if (embedded_ || !db_.driver())
        return {};
    return odbcDriverInfo(db_.driver()->handle());
}

void DbConnection::setSavepoint(const QString& name)
{
    runControl(backend_->savepointCommand(name), true);
}

void DbConnection::releaseSavepoint(const QString& name)
{
    backend_->releaseSavepoint(*this, name);
}

void DbConnection::rollbackToSavepoint(const QString& name)
{
    // A savepoint goes with its transaction.
    refuseIfTransactionLost();
    ++transactionGeneration_;
    runControl(backend_->rollbackToSavepointCommand(name));
    // Whatever failed after the savepoint is undone; the transaction can be committed again.
    // A server may have let go of the locks taken since, so they are asked for anew.
    failedInTransaction_ = false;
    lockedTables_.clear();
}

std::shared_ptr<const ColumnSet> DbConnection::tableColumns(const QString& table)
{
    // The steps name their table the same way every time; folding the case only for a name
    // not seen before keeps this off the hot path.
    const auto named = columnsAsNamed_.constFind(table);
    if (named != columnsAsNamed_.constEnd())
        return named.value();
    const QString slot = table.toCaseFolded();
    auto it = columns_.constFind(slot);
    if (it != columns_.constEnd()) {
        columnsAsNamed_.insert(table, it.value());
        return it.value();
    }
    // The driver asks the catalogue with a statement of its own.
    ensureNoPendingResults(QStringLiteral("Spalten von ") + table);
    sendDeferredControl();
    const QSqlRecord record = db_.record(table);
    QStringList names;
    QList<QMetaType> types;
    for (int i = 0; i < record.count(); ++i) {
        names.append(record.fieldName(i));
        types.append(record.field(i).metaType());
    }
    if (names.isEmpty()) {
        throw failure(FailureNumber::QueryRejected,
                      QStringLiteral("Tabelle %1 nicht gefunden").arg(table), QString());
    }
    auto columns = std::make_shared<const ColumnSet>(names);
    columns_.insert(slot, columns);
    columnsAsNamed_.insert(table, columns);
    columnTypes_.insert(slot, types);
    return columns;
}

QList<QMetaType> DbConnection::columnTypes(const QString& table, const QStringList& columns)
{
    const std::shared_ptr<const ColumnSet> known = tableColumns(table);
    const QList<QMetaType>& types = columnTypes_[table.toCaseFolded()];
    QList<QMetaType> named;
    for (const QString& column : columns) {
        const int index = known->indexOf(column);
        if (index < 0) {
            throw failure(
                FailureNumber::QueryRejected,
                QStringLiteral("Spalte %1 der Tabelle %2 nicht gefunden").arg(column, table),
                QString());
        }
        named.append(types.at(index));
    }
    return named;
}

QVariant DbConnection::toDriverValue(const QVariant& value) const
{
    if (value.isNull()) {
        // Qt's ODBC driver binds a NULL of no type as varbinary, which SQL Server will not
        // convert to a text or date column; a NULL text converts to every column type.
        return embedded_ ? value : QVariant(QMetaType::fromType<QString>());
    }
    switch (value.typeId()) {
    case QMetaType::Short:
    case QMetaType::UShort:
        return QVariant(value.toInt());
    case QMetaType::Bool:
        return QVariant(value.toBool() ? 1 : 0);
    case QMetaType::QString:
        // An empty text is stored as an empty text: drivers bind a null QString as NULL.
        if (value.toString().isNull())
            return QVariant(QStringLiteral(""));
        if (const QString refused = backend_->unstorableText(value.toString()); !refused.isEmpty())
            throw failure(FailureNumber::UpdateRefused, refused, QString());
        return value;
    case QMetaType::QDate:
        // An invalid date is no date: NULL, as the drivers bind it, never an empty text.
        // The embedded database's statements write dates themselves, faster.
        if (!value.toDate().isValid())
            return toDriverValue(QVariant());
        if (backend_->bindsDatesAsText())
            return QVariant(value.toDate().toString(QStringLiteral("yyyy-MM-dd")));
        return value;
    case QMetaType::QDateTime:
        if (!value.toDateTime().isValid())
            return toDriverValue(QVariant());
        if (backend_->bindsDatesAsText())
            return QVariant(value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        return value;
    default:
        return value;
    }
}

Failure DbConnection::failure(FailureNumber number, const QString& what,
                              const Statement& statement) const
{
    Failure failed = failure(number, what, statement.errorText());
    // The embedded engine's failures carry no such marks: a file another writer holds ("database
    // is locked") is no lock conflict, and the run ends there as it always has.
    if (!embedded_)
        backend_->classifyFailure(failed, statement.nativeErrorCode(), statement.sqlState());
    return failed;
}

Failure DbConnection::failure(FailureNumber number, const QString& what,
                              const QString& driverText) const
{
    // The driver's text may echo the connect string; what failed is the program's own.
    QString description = what;
    if (!driverText.trimmed().isEmpty())
        description += QStringLiteral(" (") + withoutSecrets(driverText.trimmed(), secrets_) +
                       QStringLiteral(")");
    // A server can fail for reasons of its own (stopped, connection ended, a lock held
    // elsewhere): the report names which one.
    if (!embedded_)
        description += QStringLiteral("; ") + target_;
    return Failure(number, description);
}

} // namespace morv
