#include "ConversionLock.h"

#include "DbConnection.h"
#include "ServerConversionLock.h"

#include <QFileInfo>
#include <QLockFile>

namespace morv {

namespace {

// The lock file holds the process id: a run that was killed leaves a file that the next run
// recognises as stale and takes over. Its age says nothing, as a run may take hours.
class LockFileBesideDatabase : public ConversionLock {
public:
    explicit LockFileBesideDatabase(const QString& databaseFile)
        : file_(QFileInfo(databaseFile).absoluteFilePath() + QStringLiteral(".morvtoorb-lock"))
    {
        file_.setStaleLockTime(0);
    }

    bool tryLock(int timeoutMs) override
    {
        if (file_.isLocked() || file_.tryLock(timeoutMs))
            return true;
        return file_.error() != QLockFile::LockFailedError;
    }
    void release() override { file_.unlock(); }

private:
    QLockFile file_;
};

class NoLock : public ConversionLock {
public:
    bool tryLock(int) override { return true; }
};

} // namespace

std::unique_ptr<ConversionLock> ConversionLock::forConnection(DbConnection& connection)
{
    const QString file = connection.embeddedFile();
    if (file.isEmpty() && connection.dialect() != SqlDialect::Sqlite)
        return std::make_unique<ServerConversionLock>(connection);
    if (file.isEmpty())
        return std::make_unique<NoLock>();
    return std::make_unique<LockFileBesideDatabase>(file);
}

} // namespace morv
