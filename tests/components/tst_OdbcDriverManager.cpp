// What the program asks of the ODBC driver manager: the environment it changes to load
// psqlODBC with the driver's own defaults is changed only where a program calls for it, at
// the start of main, never while a connection opens on a thread of the program's.
#include "CatchFailure.h"
#include "ConnectionFactory.h"
#include "DbConnection.h"
#include "OdbcDriverManager.h"

#include <QTest>
#include <QThread>
#include <atomic>
#include <cstring>

#ifndef Q_OS_WIN
#include <dlfcn.h>

namespace {

// Every change of the variables that say where the driver list is, counted from the first
// instruction of the program on.
std::atomic<int> driverListChanges{0};

void count(const char* name)
{
    if (name && (std::strcmp(name, "ODBCSYSINI") == 0 || std::strcmp(name, "ODBCINSTINI") == 0))
        ++driverListChanges;
}

} // namespace

// The C library's own, once counted.
extern "C" int setenv(const char* name, const char* value, int overwrite)
{
    count(name);
    using Setenv = int (*)(const char*, const char*, int);
    static const auto real = reinterpret_cast<Setenv>(dlsym(RTLD_NEXT, "setenv"));
    return real(name, value, overwrite);
}

extern "C" int unsetenv(const char* name)
{
    count(name);
    using Unsetenv = int (*)(const char*);
    static const auto real = reinterpret_cast<Unsetenv>(dlsym(RTLD_NEXT, "unsetenv"));
    return real(name);
}
#endif

using namespace morv;

class tst_OdbcDriverManager : public QObject {
    Q_OBJECT

private slots:
    void openingLeavesTheEnvironmentAlone();
};

void tst_OdbcDriverManager::openingLeavesTheEnvironmentAlone()
{
#ifdef Q_OS_WIN
    QSKIP("Windows programs change no environment for their ODBC drivers");
#else
    bool postgresDriver = false;
    for (const QString& name : installedOdbcDrivers())
        postgresDriver |= name.contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive);
    if (!postgresDriver)
        QSKIP("no psqlODBC driver registered (package odbc-postgresql)");

    // A connection opened beside another thread, as the window opens it on its database
    // thread; nothing listens on port 1, so the opening fails at once.
    QThread other;
    other.start();
    const std::optional<Failure> failure = test::failureOf([] {
        ConnectionFactory().openConnection(
            QStringLiteral("Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=1;Database=orb;"
                           "UID=orb;CommLog=0;Debug=0;"));
    });
    other.quit();
    other.wait();
    QVERIFY(failure);
    QCOMPARE(driverListChanges.load(), 0);

    // What main does, first thing: the count sees it.
    loadPostgresDriverWithItsOwnDefaults();
    QVERIFY(driverListChanges.load() > 0);
#endif
}

QTEST_GUILESS_MAIN(tst_OdbcDriverManager)
#include "tst_OdbcDriverManager.moc"
