#include "EmbeddedBackend.h"

#include "DbConnection.h"
#include "Statement.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <algorithm>
#include <sqlite3.h>

namespace morv {

namespace {
// Pages between checkpoints: the WAL of 40 MB the database starts with, and at most 1 GB.
constexpr qint64 leastPagesPerCheckpoint = 10000;
constexpr qint64 mostPagesPerCheckpoint = 262144;

const QString checkpointText = QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)");
} // namespace

EmbeddedBackend::~EmbeddedBackend()
{
    if (handle_ && logWatched_)
        sqlite3_wal_hook(handle_, nullptr, nullptr);
}

void EmbeddedBackend::prepareFile(QSqlDatabase& db, bool journalModeKept)
{
    // WAL lets Orb read while the run writes. EXTRA puts each commit on the disk before it
    // returns, so that what the run reports as stored survives a power loss: in WAL mode it
    // syncs the WAL at every commit, as FULL does (NORMAL syncs only at checkpoints, and while
    // Orb holds the file open not even at the close); where the file stays in a rollback
    // journal (a drive without WAL), it also syncs the folder after the journal's deletion,
    // which is the commit there.
    QSqlQuery pragma(db);
    if (!journalModeKept)
        pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    pragma.exec(QStringLiteral("PRAGMA synchronous=EXTRA"));
    // A line's savepoint journal and a batch's pages stay in memory: on disk they cost a file
    // write per line and pages written out and read back mid-batch.
    pragma.exec(QStringLiteral("PRAGMA temp_store=MEMORY"));
    pragma.exec(QStringLiteral("PRAGMA cache_size=-32768"));
    pragma.exec(QStringLiteral("PRAGMA wal_autocheckpoint=10000"));
}

int EmbeddedBackend::parameterLimit() const
{
    // What SQLite was built for.
    return handle_ ? sqlite3_limit(handle_, SQLITE_LIMIT_VARIABLE_NUMBER, -1)
                   : SqliteBackend::parameterLimit();
}

void EmbeddedBackend::beginTransaction(DbConnection& connection)
{
    // IMMEDIATE takes the write lock at once, so no other writer slips in between a key lookup
    // and the insert that relies on it.
    runControl(connection, QStringLiteral("BEGIN IMMEDIATE"));
}

void EmbeddedBackend::commitTransaction(DbConnection& connection)
{
    watchLog();
    runControl(connection, QStringLiteral("COMMIT"));
}

void EmbeddedBackend::rollbackTransaction(DbConnection& connection)
{
    // The engine may have rolled back by itself (a full disk, for one).
    if (!handle_ || !sqlite3_get_autocommit(handle_))
        runControl(connection, QStringLiteral("ROLLBACK"));
}

bool EmbeddedBackend::beginReading(DbConnection& connection)
{
    if (!handle_)
        return false;
    if (!walMode_) {
        const auto mode = connection.select(QStringLiteral("PRAGMA journal_mode"), {});
        Statement& q = *mode->statement;
        walMode_ = q.next() && q.value(0).toString().compare(u"wal", Qt::CaseInsensitive) == 0;
        q.finish();
    }
    if (!*walMode_)
        return false;
    runControl(connection, QStringLiteral("BEGIN DEFERRED"));
    return true;
}

void EmbeddedBackend::endReading(DbConnection& connection)
{
    runControl(connection, QStringLiteral("COMMIT"));
}

std::optional<quint64> EmbeddedBackend::dataVersion() const
{
    // The pager's own count, which SQLite raises when it finds the file changed as a read
    // begins, and with its own commits: no statement.
    unsigned int version = 0;
    if (!handle_ ||
        sqlite3_file_control(handle_, "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK)
        return std::nullopt;
    return version;
}

void EmbeddedBackend::tidyUpAfterCommit(DbConnection& connection, const QStringList&) noexcept
{
    checkpointIfDue(connection);
}

void EmbeddedBackend::watchLog()
{
    if (logWatched_ || !handle_)
        return;
    // In place of SQLite's own checkpoint, which would run inside the COMMIT: the log's pages
    // after each commit are noted, and the checkpoint comes with the commit's housekeeping.
    sqlite3_wal_hook(
        handle_,
        [](void* backend, sqlite3*, const char*, int pages) {
            static_cast<EmbeddedBackend*>(backend)->logPages_ = pages;
            return SQLITE_OK;
        },
        this);
    logWatched_ = true;
}

void EmbeddedBackend::checkpointIfDue(DbConnection& connection) noexcept
{
    if (!handle_ || !logWatched_)
        return;
    try {
        sizeCheckpointsToDatabase(connection.embeddedFile());
    } catch (...) {
        return;
    }
    if (logPages_ < pagesPerCheckpoint_)
        return;
    logPages_ = 0;
    // As SQLite's own: passive, never waiting for a reader.
    beforeHousekeeping(connection, checkpointText);
    sqlite3_wal_checkpoint_v2(handle_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

void EmbeddedBackend::sizeCheckpointsToDatabase(const QString& file)
{
    // A checkpoint copies every page the WAL holds into the database. Pages of Orb's indexes,
    // filled in the export's scrambled key order, come again in batch after batch; the more
    // batches one checkpoint gathers, the fewer times each is copied. Half the database's
    // pages between checkpoints keeps the WAL a fraction of the file.
    if (pageSize_ == 0) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(handle_, "PRAGMA page_size", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            pageSize_ = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        if (pageSize_ <= 0)
            pageSize_ = 4096;
    }
    const qint64 pages = QFileInfo(file).size() / pageSize_;
    pagesPerCheckpoint_ =
        int(std::clamp<qint64>(pages / 2, leastPagesPerCheckpoint, mostPagesPerCheckpoint));
}

} // namespace morv
