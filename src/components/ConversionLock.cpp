#include "ConversionLock.h"

#include "DbConnection.h"
#include "Failure.h"
#include "ServerConversionLock.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

namespace morv {

namespace {

const QString cannotLockText =
    QStringLiteral("Die Sperrdatei %1 kann nicht angelegt werden (%2); ohne sie könnte eine "
                   "zweite Konvertierung oder Rücknahme zugleich auf dieser Datenbank laufen");

// The lock file holds the process id: a run that was killed leaves a file that the next run
// recognises as stale and takes over. Its age says nothing, as a run may take hours.
class LockFileBesideDatabase : public ConversionLock {
public:
    explicit LockFileBesideDatabase(const QString& databaseFile)
        : path_(ConversionLock::lockFile(databaseFile)), file_(path_)
    {
        file_.setStaleLockTime(0);
    }

    // Only a lock that another run holds is waited for; a lock file that cannot be made at
    // all (no right to make files in the folder, a full disk, a name too long) fails the run
    // rather than let a second one in.
    bool tryLock(int timeoutMs) override
    {
        if (file_.isLocked() || file_.tryLock(timeoutMs))
            return true;
        if (file_.error() == QLockFile::LockFailedError)
            return false;
        const QString reason = file_.error() == QLockFile::PermissionError
                                   ? QStringLiteral("keine Berechtigung im Ordner der Datenbank")
                                   : QStringLiteral("die Datei kann nicht geschrieben werden");
        throw Failure(FailureNumber::FileAccess,
                      cannotLockText.arg(QDir::toNativeSeparators(path_), reason));
    }
    void release() override { file_.unlock(); }

private:
    QString path_;
    QLockFile file_;
};

class NoLock : public ConversionLock {
public:
    bool tryLock(int) override { return true; }
};

} // namespace

QString ConversionLock::lockFile(const QString& databaseFile)
{
    return QFileInfo(databaseFile).absoluteFilePath() + QStringLiteral(".morvtoorb-lock");
}

std::unique_ptr<ConversionLock> ConversionLock::forConnection(DbConnection& connection)
{
    const QString file = connection.embeddedFile();
    if (!file.isEmpty())
        return std::make_unique<LockFileBesideDatabase>(file);
    if (std::optional<ApplicationLock> lock = connection.backend().applicationLock())
        return std::make_unique<ServerConversionLock>(connection, std::move(*lock));
    return std::make_unique<NoLock>();
}

} // namespace morv
