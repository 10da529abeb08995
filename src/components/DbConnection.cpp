#include "DbConnection.h"

#include "ColumnSet.h"
#include "ConnectString.h"
#include "DbRecordset.h"
#include "Failure.h"
#include "FailureKinds.h"
#include "Statement.h"
#include "StatementObserver.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <sqlite3.h>
#include <utility>

namespace morv {

namespace {
// Lines converted in sets use a few statement shapes per table besides the lookups.
constexpr qsizetype maxPreparedStatements = 128;
// Pages between checkpoints of the embedded database: the WAL of 40 MB it starts with, and
// at most 1 GB.
constexpr qint64 leastPagesPerCheckpoint = 10000;
constexpr qint64 mostPagesPerCheckpoint = 262144;

// Never fails, with or without a transaction open.
const QString sqlServerRollback = QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION");
const QString notStoredText = QStringLiteral("Transaktion nicht gespeichert");
const QString outcomeUnknownText =
    QStringLiteral("Ob die Transaktion gespeichert wurde, ist unbekannt");
// Asked of a server after a failed COMMIT: does the connection still answer?
const QString probeText = QStringLiteral("SELECT 1");
const QString checkpointText = QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)");

// The element type of an array whose values the server converts to a column of the kind: whole
// numbers go into any integer column, texts into any character column.
QString arrayTypeFor(QMetaType type)
{
    switch (type.id()) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return QStringLiteral("bigint");
    case QMetaType::Double:
    case QMetaType::Float:
        return QStringLiteral("numeric");
    case QMetaType::Bool:
        return QStringLiteral("boolean");
    case QMetaType::QDate:
        return QStringLiteral("date");
    case QMetaType::QTime:
        return QStringLiteral("time");
    case QMetaType::QDateTime:
        return QStringLiteral("timestamp");
    case QMetaType::QByteArray:
        return QStringLiteral("bytea");
    default:
        return QStringLiteral("text");
    }
}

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
      dialect_(dialect), secrets_(std::move(secrets)), target_(std::move(target)),
      embedded_(db_.driverName() == QLatin1String("QSQLITE"))
{
    if (embedded_ && db_.driver()) {
        const QVariant handle = db_.driver()->handle();
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
            sqlite_ = *static_cast<sqlite3* const*>(handle.constData());
    }
}

DbConnection::~DbConnection()
{
    if (sqlite_ && logWatched_)
        sqlite3_wal_hook(sqlite_, nullptr, nullptr);
    if (inTransaction_ || reading_) {
        // An unfinished unit of work is not kept: the line it belongs to was not completed.
        if (dialect_ == SqlDialect::SqlServer)
            QSqlQuery(db_).exec(sqlServerRollback);
        else
            db_.rollback();
    }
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

QString DbConnection::textParameter(int width) const
{
    if (dialect_ == SqlDialect::SqlServer)
        return QStringLiteral("CAST(? AS varchar(%1))").arg(width);
    return QStringLiteral("?");
}

QString DbConnection::quotedName(const QString& name) const
{
    if (dialect_ == SqlDialect::SqlServer)
        return u'[' + QString(name).replace(u']', QStringLiteral("]]")) + u']';
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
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

int DbConnection::parameterLimit() const
{
    switch (dialect_) {
    case SqlDialect::SqlServer:
        return 2000;
    case SqlDialect::PostgreSql:
        // psqlODBC 13 loses its place in the protocol once a statement's parameter description
        // outgrows 32 KB, at 8,190 parameters.
        return 4000;
    case SqlDialect::Sqlite:
        break;
    }
    // What SQLite was built for; 999, what every build takes, for one behind ODBC.
    return sqlite_ ? sqlite3_limit(sqlite_, SQLITE_LIMIT_VARIABLE_NUMBER, -1) : 999;
}

int DbConnection::insertRowLimit() const
{
    return dialect_ == SqlDialect::Sqlite ? 100000 : 1000;
}

QString DbConnection::inDialect(const QString& sql)
{
    // On PostgreSQL every name in brackets is rewritten, which means reading the whole text: a
    // set's statements come again and again, the longest with thousands of placeholders.
    if (dialect_ != SqlDialect::PostgreSql)
        return rewriteForDialect(sql, dialect_);
    const auto known = dialectTexts_.constFind(sql);
    if (known != dialectTexts_.constEnd())
        return known.value();
    if (dialectTexts_.size() >= maxPreparedStatements)
        dialectTexts_.clear();
    return dialectTexts_.insert(sql, rewriteForDialect(sql, dialect_)).value();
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
    const QString text = inDialect(sql);
    refuseIfTransactionLost();
    ensureNoPendingResults(text);
    notify(text);
    sendPendingRelease();
    // Lookups differ only in their key: as placeholders they share one prepared statement.
    QVariantList values = parameters;
    const QString form =
        parameters.isEmpty() ? parameterizeLiterals(text, values, textParameter(8000)) : text;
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
    const QString text = inDialect(sql);
    refuseIfTransactionLost();
    ensureNoPendingResults(text);
    if (writeHook_)
        writeHook_();
    const std::shared_ptr<Statement> statement =
        preparedStatement(text, FailureNumber::UpdateRefused, sql);
    notify(text);
    sendPendingRelease();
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

bool DbConnection::askReadsJsonDocuments() noexcept
{
    // A question about the server, not a step of the run: a server that cannot answer it
    // gets the rows as values, as every server takes them.
    try {
        const std::unique_ptr<Statement> statement = makeStatement();
        const bool reads =
            statement->prepare(QStringLiteral("SELECT compatibility_level FROM sys.databases "
                                              "WHERE database_id = DB_ID()")) &&
            statement->exec({}) && statement->next() && statement->value(0).toInt() >= 130;
        statement->finish();
        return reads;
    } catch (...) {
        return false;
    }
}

void DbConnection::runControl(const QString& sql, bool takesRelease)
{
    refuseIfTransactionLost();
    ensureNoPendingResults(sql);
    notify(sql);
    if (pendingRelease_.isEmpty() || !takesRelease) {
        sendPendingRelease();
        sendControl(sql, sql);
    } else {
        sendControl(std::exchange(pendingRelease_, QString()) + QLatin1String("; ") + sql, sql);
    }
}

void DbConnection::sendPendingRelease()
{
    if (!pendingRelease_.isEmpty()) {
        const QString release = std::exchange(pendingRelease_, QString());
        sendControl(release, release);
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
    pendingRelease_.clear();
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
    if (dialect_ == SqlDialect::Sqlite)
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
    // write lock; readers go on. SQL Server's update lock on the whole table is shared with
    // readers and with no other writer: two such writers wait for each other instead of both
    // getting in and deadlocking once both write.
    if (dialect_ == SqlDialect::PostgreSql) {
        runControl(QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE")
                       .arg(tables.join(QStringLiteral(", "))));
    } else {
        for (const QString& table : tables) {
            runControl(QStringLiteral("SELECT TOP 1 1 FROM %1 WITH (UPDLOCK, HOLDLOCK, TABLOCK)")
                           .arg(table.startsWith(u'[') ? table : quotedName(table)));
        }
    }
    for (const QString& table : tables) {
        if (!lockedTables_.contains(table))
            lockedTables_.append(table);
    }
}

void DbConnection::beginTransaction()
{
    endReading();
    tidyUpAfterCommit();
    if (dialect_ == SqlDialect::SqlServer) {
        // Should the run deadlock with one of Orb's users, the run gives way: it does the
        // batch again, a user would lose work.
        if (!connectionPrepared_) {
            runControl(QStringLiteral("SET DEADLOCK_PRIORITY LOW"));
            readsJsonDocuments_ = askReadsJsonDocuments();
            connectionPrepared_ = true;
        }
        // Begun by the driver, the transaction would open with its first statement, and a
        // savepoint is no such statement.
        runControl(QStringLiteral("BEGIN TRANSACTION"));
    } else if (embedded_) {
        // IMMEDIATE takes the write lock at once, so no other writer slips in between a
        // key lookup and the insert that relies on it.
        runControl(QStringLiteral("BEGIN IMMEDIATE"));
    } else {
        ensureNoPendingResults(QStringLiteral("BEGIN TRANSACTION"));
        notify(QStringLiteral("BEGIN TRANSACTION"));
        if (!db_.transaction()) {
            throw failure(FailureNumber::QueryRejected,
                          QStringLiteral("Transaktion nicht begonnen"), errorText(db_.lastError()));
        }
    }
    inTransaction_ = true;
    // The tables the last transaction wrote are locked at once, so that not even a batch's
    // first line looks up a key that another client could take before the line's insert.
    if (dialect_ != SqlDialect::Sqlite && !tablesToLockAtStart_.isEmpty())
        lockTables(tablesToLockAtStart_);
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
        sendCommit();
    } catch (const Failure& refused) {
        throw commitFailed(refused);
    }
    committedTables_ = askedTables_;
    endTransaction();
    tidyUpDue_ = true;
}

void DbConnection::sendCommit()
{
    if (dialect_ == SqlDialect::SqlServer) {
        runControl(QStringLiteral("COMMIT TRANSACTION"));
    } else if (embedded_) {
        watchLog();
        runControl(QStringLiteral("COMMIT"));
    } else {
        notify(QStringLiteral("COMMIT"));
        pendingRelease_.clear();
        if (!db_.commit())
            throw failure(FailureNumber::UpdateRefused, notStoredText, errorText(db_.lastError()));
    }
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
    if (dialect_ == SqlDialect::PostgreSql) {
        refreshStatistics(committedTables_);
        discardPlans();
    } else if (embedded_) {
        checkpointIfDue();
    }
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

void DbConnection::refreshStatistics(const QStringList& written) noexcept
{
    // PostgreSQL plans with what its last ANALYZE saw of a table: one it never saw is read
    // whole for every lookup of a set, so that a run's lookups grow with the tables it fills
    // (SQL Server updates its statistics itself as a table grows). What it learns from a table's
    // first rows (a key unique, a company the same in every row) holds as the table grows, and
    // an ANALYZE of a large table costs about a second: a table is analysed after the 1st, 4th,
    // 16th ... transaction of this connection that wrote it, each time the run has about
    // quadrupled its rows; one that stands locked is left for the next time. Housekeeping:
    // nothing depends on it succeeding.
    try {
        QStringList due;
        for (const QString& table : written) {
            const int count = ++writingTransactions_[table.toCaseFolded()];
            const bool powerOfFour = (count & (count - 1)) == 0 && (count & 0x55555555) != 0;
            if (powerOfFour)
                due.append(table);
        }
        if (due.isEmpty())
            return;
        // From a sample of 9,000 rows a table rather than 30,000: the lookups need to know how
        // large a table is and how its keys spread, no fine histograms, and the sample costs
        // about a third. A sample of 3,000 costs a tenth, but underrates how distinct the
        // markers are by a third, close to where the lookups would be planned as scans of the
        // whole table. Set and reset in the same round trip.
        const QString text = QStringLiteral("SET default_statistics_target = 30; ANALYZE "
                                            "(SKIP_LOCKED) ") +
                             due.join(QStringLiteral(", ")) +
                             QStringLiteral("; RESET default_statistics_target");
        beforeHousekeeping(text);
        QSqlQuery analyze(db_);
        if (analyze.exec(text))
            ++statementCount_;
    } catch (...) {
    }
}

void DbConnection::discardPlans() noexcept
{
    // PostgreSQL plans a prepared statement once for all values after its first few runs, with
    // what it knows of the tables then: a table that was nearly empty is read whole for every
    // lookup ever after, which grows with the table. After a batch the tables have grown; the
    // statements are planned anew. Housekeeping: nothing depends on it succeeding.
    try {
        const QString text = QStringLiteral("DISCARD PLANS");
        beforeHousekeeping(text);
        QSqlQuery discard(db_);
        if (discard.exec(text))
            ++statementCount_;
    } catch (...) {
    }
}

void DbConnection::watchLog()
{
    if (logWatched_ || !sqlite_)
        return;
    // In place of SQLite's own checkpoint, which would run inside the COMMIT: the log's pages
    // after each commit are noted, and the checkpoint comes with the commit's housekeeping.
    sqlite3_wal_hook(
        sqlite_,
        [](void* connection, sqlite3*, const char*, int pages) {
            static_cast<DbConnection*>(connection)->logPages_ = pages;
            return SQLITE_OK;
        },
        this);
    logWatched_ = true;
}

void DbConnection::checkpointIfDue() noexcept
{
    if (!sqlite_ || !logWatched_)
        return;
    try {
        sizeCheckpointsToDatabase();
    } catch (...) {
        return;
    }
    if (logPages_ < pagesPerCheckpoint_)
        return;
    logPages_ = 0;
    // As SQLite's own: passive, never waiting for a reader.
    beforeHousekeeping(checkpointText);
    sqlite3_wal_checkpoint_v2(sqlite_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

void DbConnection::sizeCheckpointsToDatabase()
{
    // A checkpoint copies every page the WAL holds into the database. Pages of Orb's indexes,
    // filled in the export's scrambled key order, come again in batch after batch; the more
    // batches one checkpoint gathers, the fewer times each is copied. Half the database's
    // pages between checkpoints keeps the WAL a fraction of the file.
    if (!sqlite_)
        return;
    if (pageSize_ == 0) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(sqlite_, "PRAGMA page_size", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            pageSize_ = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        if (pageSize_ <= 0)
            pageSize_ = 4096;
    }
    const qint64 pages = QFileInfo(db_.databaseName()).size() / pageSize_;
    pagesPerCheckpoint_ =
        int(std::clamp<qint64>(pages / 2, leastPagesPerCheckpoint, mostPagesPerCheckpoint));
}

void DbConnection::rollbackTransaction()
{
    endTransaction();
    if (dialect_ == SqlDialect::SqlServer) {
        // Once the server has rolled the transaction back itself (a deadlock's victim), a
        // ROLLBACK would fail: there is nothing left to roll back.
        runControl(sqlServerRollback);
    } else if (embedded_) {
        // The engine may have rolled back by itself (a full disk, for one).
        if (!sqlite_ || !sqlite3_get_autocommit(sqlite_))
            runControl(QStringLiteral("ROLLBACK"));
    } else {
        ensureNoPendingResults(QStringLiteral("ROLLBACK"));
        notify(QStringLiteral("ROLLBACK"));
        if (!db_.rollback()) {
            throw failure(FailureNumber::QueryRejected,
                          QStringLiteral("Transaktion nicht zurückgenommen"),
                          errorText(db_.lastError()));
        }
    }
}

void DbConnection::beginReading()
{
    if (!sqlite_ || dialect_ != SqlDialect::Sqlite || inTransaction_ || reading_)
        return;
    if (!walMode_) {
        const auto mode = select(QStringLiteral("PRAGMA journal_mode"), {});
        Statement& q = *mode->statement;
        walMode_ = q.next() && q.value(0).toString().compare(u"wal", Qt::CaseInsensitive) == 0;
        q.finish();
    }
    if (!*walMode_)
        return;
    runControl(QStringLiteral("BEGIN DEFERRED"));
    reading_ = true;
}

void DbConnection::endReading()
{
    if (!reading_)
        return;
    reading_ = false;
    try {
        runControl(QStringLiteral("COMMIT"));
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

void DbConnection::setSavepoint(const QString& name)
{
    runControl(dialect_ == SqlDialect::SqlServer ? QStringLiteral("SAVE TRANSACTION ") + name
                                                 : QStringLiteral("SAVEPOINT ") + name,
               true);
}

void DbConnection::releaseSavepoint(const QString& name)
{
    // SQL Server has no release; its savepoints end with the transaction.
    if (dialect_ == SqlDialect::SqlServer)
        return;
    const QString sql = QStringLiteral("RELEASE SAVEPOINT ") + name;
    if (dialect_ != SqlDialect::PostgreSql || embedded_) {
        runControl(sql);
        return;
    }
    // On a server the release travels with the next unit's savepoint, or is left to the
    // commit, which releases every savepoint: a round trip saved per unit. Whatever else comes
    // first sends it ahead of itself.
    refuseIfTransactionLost();
    ensureNoPendingResults(sql);
    notify(sql);
    sendPendingRelease();
    pendingRelease_ = sql;
}

void DbConnection::rollbackToSavepoint(const QString& name)
{
    // A savepoint goes with its transaction.
    refuseIfTransactionLost();
    ++transactionGeneration_;
    runControl(dialect_ == SqlDialect::SqlServer ? QStringLiteral("ROLLBACK TRANSACTION ") + name
                                                 : QStringLiteral("ROLLBACK TO SAVEPOINT ") + name);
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
    sendPendingRelease();
    const QSqlRecord record = db_.record(table);
    QStringList names;
    QStringList arrayTypes;
    for (int i = 0; i < record.count(); ++i) {
        names.append(record.fieldName(i));
        arrayTypes.append(arrayTypeFor(record.field(i).metaType()));
    }
    if (names.isEmpty()) {
        throw failure(FailureNumber::QueryRejected,
                      QStringLiteral("Tabelle %1 nicht gefunden").arg(table), QString());
    }
    auto columns = std::make_shared<const ColumnSet>(names);
    columns_.insert(slot, columns);
    columnsAsNamed_.insert(table, columns);
    arrayTypes_.insert(slot, arrayTypes);
    return columns;
}

QStringList DbConnection::arrayTypes(const QString& table, const QStringList& columns)
{
    const std::shared_ptr<const ColumnSet> known = tableColumns(table);
    const QStringList& types = arrayTypes_[table.toCaseFolded()];
    QStringList named;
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
        // PostgreSQL holds no NUL in a text, and its ODBC driver would cut the text there
        // without a word: such a text is refused, never stored or compared cut short.
        if (dialect_ == SqlDialect::PostgreSql && value.toString().contains(QChar(0))) {
            throw failure(FailureNumber::UpdateRefused,
                          QStringLiteral("Ein Text mit einem NUL-Zeichen kann in PostgreSQL nicht "
                                         "gespeichert werden"),
                          QString());
        }
        return value;
    case QMetaType::QDate:
        // An invalid date is no date: NULL, as the drivers bind it, never an empty text.
        // The embedded database's statements write dates themselves, faster.
        if (dialect_ == SqlDialect::Sqlite && !sqlite_ && value.toDate().isValid())
            return QVariant(value.toDate().toString(QStringLiteral("yyyy-MM-dd")));
        return value.toDate().isValid() ? value : toDriverValue(QVariant());
    case QMetaType::QDateTime:
        if (dialect_ == SqlDialect::Sqlite && !sqlite_ && value.toDateTime().isValid())
            return QVariant(value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        return value.toDateTime().isValid() ? value : toDriverValue(QVariant());
    default:
        return value;
    }
}

Failure DbConnection::failure(FailureNumber number, const QString& what,
                              const Statement& statement) const
{
    Failure failed = failure(number, what, statement.errorText());
    classifyDatabaseFailure(failed, dialect_, embedded_, statement.nativeErrorCode(),
                            statement.sqlState());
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
