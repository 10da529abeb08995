#pragma once

#include "SqliteBackend.h"

#include <optional>

namespace morv {

// The embedded database: SQLite through Qt's driver, with SQLite's own handle beside it. Its
// transactions take the write lock at once, its lookups outside them share a read snapshot in
// WAL mode, its statements may carry as many placeholders as SQLite was built for, and its
// checkpoints come after a commit, not inside it.
class EmbeddedBackend : public SqliteBackend {
public:
    explicit EmbeddedBackend(::sqlite3* handle) : handle_(handle) {}
    ~EmbeddedBackend() override;
    EmbeddedBackend(const EmbeddedBackend&) = delete;
    EmbeddedBackend& operator=(const EmbeddedBackend&) = delete;

    // The file's settings for a run. WAL unless journalModeKept.
    static void prepareFile(QSqlDatabase& db, bool journalModeKept);

    int parameterLimit() const override;

    void beginTransaction(DbConnection& connection) override;
    void commitTransaction(DbConnection& connection) override;
    void rollbackTransaction(DbConnection& connection) override;
    bool beginReading(DbConnection& connection) override;
    void endReading(DbConnection& connection) override;
    std::optional<quint64> dataVersion() const override;

    void tidyUpAfterCommit(DbConnection& connection, const QStringList& written) noexcept override;

private:
    void watchLog();
    void checkpointIfDue(DbConnection& connection) noexcept;
    void sizeCheckpointsToDatabase(const QString& file);

    ::sqlite3* handle_;
    // Whether the database runs in WAL mode, asked once; outside it a reader would keep
    // writers from committing.
    std::optional<bool> walMode_;
    qint64 pageSize_ = 0;
    // The log: its pages after the last commit, and how many make a checkpoint due. SQLite's
    // own checkpoint would run inside the COMMIT, before anyone could be told what it stored.
    int logPages_ = 0;
    int pagesPerCheckpoint_ = 0;
    bool logWatched_ = false;
};

} // namespace morv
