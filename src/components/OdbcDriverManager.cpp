#include "OdbcDriverManager.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <mutex>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cstdlib>
#include <dlfcn.h>
#endif
#include <sql.h>
#include <sqlext.h>

namespace morv {

namespace {

QString fromOdbc(const SQLWCHAR* text, SQLSMALLINT length)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text), length);
}

struct DriverEntry {
    QString name;
    QStringList attributes; // "Driver=…", "Setup=…"
};

QList<DriverEntry> driverEntries()
{
    QList<DriverEntry> entries;
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return entries;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLWCHAR name[512];
    SQLWCHAR attributes[4096];
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT attributesLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (SQL_SUCCEEDED(SQLDriversW(env, direction, name, SQLSMALLINT(std::size(name)),
                                     &nameLength, attributes, SQLSMALLINT(std::size(attributes)),
                                     &attributesLength))) {
        direction = SQL_FETCH_NEXT;
        DriverEntry entry;
        entry.name = fromOdbc(name, std::min<SQLSMALLINT>(nameLength, std::size(name) - 1));
        // The attributes stand one after the other, each ended by a NUL.
        const QString all = fromOdbc(
            attributes, std::min<SQLSMALLINT>(attributesLength, std::size(attributes) - 1));
        entry.attributes = all.split(QChar(0), Qt::SkipEmptyParts);
        entries.append(entry);
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return entries;
}

#ifndef Q_OS_WIN
// The driver library as the driver manager would load it: a bare file name lies in the
// driver folder beside the driver manager's own library.
QString driverLibraryPath(const QString& library)
{
    if (QFileInfo(library).isAbsolute())
        return library;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&SQLDriversW), &info) != 0 && info.dli_fname) {
        const QDir own = QFileInfo(QFile::decodeName(info.dli_fname)).dir();
        for (const QString& folder : {own.filePath(QStringLiteral("odbc")), own.path()}) {
            const QString candidate = QDir(folder).filePath(library);
            if (QFileInfo::exists(candidate))
                return candidate;
        }
    }
    return library;
}

// Sets or removes an environment variable for as long as it lives.
class EnvironmentOverride {
public:
    EnvironmentOverride(const char* name, const char* value) : name_(name)
    {
        if (const char* previous = std::getenv(name))
            previous_ = QByteArray(previous);
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvironmentOverride()
    {
        if (previous_.isNull())
            unsetenv(name_);
        else
            setenv(name_, previous_.constData(), 1);
    }
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

private:
    const char* name_;
    QByteArray previous_;
};
#endif

} // namespace

QStringList installedOdbcDrivers()
{
    QStringList names;
    for (const DriverEntry& entry : driverEntries())
        names.append(entry.name);
    return names;
}

QString odbcDriverLibrary(const QVariant& connectionHandle)
{
    return odbcDriverInfo(connectionHandle).file;
}

OdbcDriverInfo odbcDriverInfo(const QVariant& connectionHandle)
{
    // Qt's ODBC driver hands out its SQLHANDLE, a void* to the type system.
    if (!connectionHandle.isValid() || connectionHandle.metaType() != QMetaType::fromType<void*>())
        return {};
    const SQLHANDLE dbc = *static_cast<const SQLHANDLE*>(connectionHandle.constData());
    const auto info = [dbc](SQLUSMALLINT type) {
        SQLWCHAR text[256];
        SQLSMALLINT bytes = 0;
        if (!SQL_SUCCEEDED(SQLGetInfoW(dbc, type, text, SQLSMALLINT(sizeof(text)), &bytes)))
            return QString();
        const qsizetype length = std::min<qsizetype>(bytes / qsizetype(sizeof(SQLWCHAR)),
                                                     qsizetype(std::size(text)) - 1);
        return fromOdbc(text, SQLSMALLINT(length));
    };
    return {info(SQL_DRIVER_NAME), info(SQL_DRIVER_VER), info(SQL_DRIVER_ODBC_VER)};
}

void loadPostgresDriverWithItsOwnDefaults()
{
#ifndef Q_OS_WIN
    static std::once_flag once;
    std::call_once(once, [] {
        QStringList libraries;
        for (const DriverEntry& entry : driverEntries()) {
            for (const QString& attribute : entry.attributes) {
                if (!attribute.startsWith(QLatin1String("Driver="), Qt::CaseInsensitive))
                    continue;
                const QString library = attribute.mid(7).trimmed();
                if (QFileInfo(library).fileName().startsWith(QLatin1String("psqlodbc"),
                                                             Qt::CaseInsensitive) &&
                    !libraries.contains(library))
                    libraries.append(library);
            }
        }
        if (libraries.isEmpty())
            return;
        // A folder that holds no driver list: psqlODBC finds none of its sections there.
        const QByteArray nowhere =
            QFile::encodeName(QDir::temp().filePath(QStringLiteral("morvtoorb-no-odbc-list")));
        const EnvironmentOverride folder("ODBCSYSINI", nowhere.constData());
        const EnvironmentOverride file("ODBCINSTINI", nullptr);
        for (const QString& library : std::as_const(libraries)) {
            // Never closed: the driver manager's own load of the same file then finds it
            // loaded, with the defaults read now.
            dlopen(QFile::encodeName(driverLibraryPath(library)).constData(),
                   RTLD_NOW | RTLD_LOCAL);
        }
    });
#endif
}

} // namespace morv
