#pragma once

#include "ConversionLock.h"
#include "DatabaseBackend.h"

#include <QString>
#include <QVariant>

namespace morv {

class DbConnection;

// The lock of a conversion on a database server: an application lock of the server, held by
// the run's own session (PostgreSQL's advisory lock, SQL Server's sp_getapplock: the
// backend's ApplicationLock), so that a run that was killed, or whose connection broke, lets go of
// it with its session.
class ServerConversionLock : public ConversionLock {
public:
    ServerConversionLock(DbConnection& connection, ApplicationLock lock);
    ~ServerConversionLock() override;
    ServerConversionLock(const ServerConversionLock&) = delete;
    ServerConversionLock& operator=(const ServerConversionLock&) = delete;

    bool tryLock(int timeoutMs) override;
    void release() override;

    // The one lock every conversion asks for, by its name on SQL Server and its number on
    // PostgreSQL ("MorvToOr" as a 64-bit number).
    static constexpr const char* resourceName = "MorvToOrb";
    static constexpr qint64 advisoryKey = 0x4D6F7276546F4F72;

private:
    bool ask();

    DbConnection& connection_;
    ApplicationLock lock_;
    bool held_ = false;
};

} // namespace morv
