#include "PowerLossVfs.h"

#include <QByteArray>
#include <QFile>
#include <array>
#include <cstring>
#include <functional>
#include <mutex>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace morv::test {

namespace {

// The files of one database that a power loss concerns.
enum Recorded { DatabaseFile, WalFile, JournalFile, recordedFiles };
constexpr std::array<const char*, recordedFiles> suffixes{"", "-wal", "-journal"};
// What a disk writes whole or not at all.
constexpr qint64 sectorSize = 512;

struct Event {
    // FolderSync: the names in the folder (files created and deleted) are on the disk.
    enum Kind { Create, Write, Truncate, Sync, Delete, FolderSync };
    Kind kind;
    int file;
    qint64 offset;
    QByteArray bytes;
};

struct OnDisk {
    bool exists = false;
    QByteArray bytes;
};

struct Recording {
    sqlite3_vfs vfs{};
    sqlite3_vfs* real = nullptr;
    std::mutex mutex;
    bool on = false;
    // The full names SQLite gives the recorded files.
    std::array<std::string, recordedFiles> names;
    std::array<OnDisk, recordedFiles> before;
    std::vector<Event> events;
    // Of each sync (of a file or of the folder), its place among the events.
    std::vector<size_t> syncs;
    bool sharedMemory = true;
    std::function<void(int)> beforeSync;
};

Recording& recording()
{
    static Recording r;
    return r;
}

// The wrapper's file; the default VFS's own follows it in the same allocation.
struct File {
    sqlite3_file base;
    sqlite3_file* real;
    char* name;
    // A journal or WAL just created: the default VFS syncs the folder with its first sync,
    // so that its name is on the disk.
    bool syncsFolder;
};

sqlite3_file* realOf(sqlite3_file* file)
{
    return reinterpret_cast<File*>(file)->real;
}

// Which recorded file this is, or -1; only while recording. The caller holds the mutex.
int recordedAs(const char* name)
{
    const Recording& r = recording();
    if (!r.on || !name)
        return -1;
    for (int i = 0; i < recordedFiles; ++i) {
        if (r.names[i] == name)
            return i;
    }
    return -1;
}

// The bytes of a write are copied only for a recorded file.
void record(const char* name, Event::Kind kind, qint64 offset = 0, const void* data = nullptr,
            int size = 0)
{
    Recording& r = recording();
    const std::lock_guard lock(r.mutex);
    const int file = recordedAs(name);
    if (file < 0)
        return;
    if (kind == Event::Sync || kind == Event::FolderSync)
        r.syncs.push_back(r.events.size());
    r.events.push_back({kind, file, offset, QByteArray(static_cast<const char*>(data), size)});
}

// A sync about to be recorded: the test hears of it first, outside the lock.
void beforeSync(const char* name)
{
    Recording& r = recording();
    std::function<void(int)> hook;
    int number = 0;
    {
        const std::lock_guard lock(r.mutex);
        if (recordedAs(name) >= 0) {
            hook = r.beforeSync;
            number = int(r.syncs.size()) + 1;
        }
    }
    if (hook)
        hook(number);
}

int fileClose(sqlite3_file* file)
{
    File* f = reinterpret_cast<File*>(file);
    const int rc = f->real->pMethods->xClose(f->real);
    sqlite3_free(f->name);
    f->name = nullptr;
    return rc;
}

int fileRead(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset)
{
    return realOf(file)->pMethods->xRead(realOf(file), data, amount, offset);
}

int fileWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    record(reinterpret_cast<File*>(file)->name, Event::Write, offset, data, amount);
    return realOf(file)->pMethods->xWrite(realOf(file), data, amount, offset);
}

int fileTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    record(reinterpret_cast<File*>(file)->name, Event::Truncate, size);
    return realOf(file)->pMethods->xTruncate(realOf(file), size);
}

int fileSync(sqlite3_file* file, int flags)
{
    File* f = reinterpret_cast<File*>(file);
    beforeSync(f->name);
    record(f->name, Event::Sync);
    if (f->syncsFolder) {
        f->syncsFolder = false;
        beforeSync(f->name);
        record(f->name, Event::FolderSync);
    }
    return f->real->pMethods->xSync(f->real, flags);
}

int fileSize(sqlite3_file* file, sqlite3_int64* size)
{
    return realOf(file)->pMethods->xFileSize(realOf(file), size);
}

int fileLock(sqlite3_file* file, int level)
{
    return realOf(file)->pMethods->xLock(realOf(file), level);
}

int fileUnlock(sqlite3_file* file, int level)
{
    return realOf(file)->pMethods->xUnlock(realOf(file), level);
}

int fileCheckReservedLock(sqlite3_file* file, int* reserved)
{
    return realOf(file)->pMethods->xCheckReservedLock(realOf(file), reserved);
}

int fileControl(sqlite3_file* file, int op, void* argument)
{
    return realOf(file)->pMethods->xFileControl(realOf(file), op, argument);
}

int fileSectorSize(sqlite3_file* file)
{
    return realOf(file)->pMethods->xSectorSize(realOf(file));
}

int fileDeviceCharacteristics(sqlite3_file* file)
{
    return realOf(file)->pMethods->xDeviceCharacteristics(realOf(file));
}

int fileShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** memory)
{
    return realOf(file)->pMethods->xShmMap(realOf(file), region, size, extend, memory);
}

int fileShmLock(sqlite3_file* file, int offset, int n, int flags)
{
    return realOf(file)->pMethods->xShmLock(realOf(file), offset, n, flags);
}

void fileShmBarrier(sqlite3_file* file)
{
    realOf(file)->pMethods->xShmBarrier(realOf(file));
}

int fileShmUnmap(sqlite3_file* file, int deleteFlag)
{
    return realOf(file)->pMethods->xShmUnmap(realOf(file), deleteFlag);
}

// Version 2: the shared memory of WAL mode, but no memory-mapped reads, which would pass by
// nothing recorded anyway and are off by default.
// clang-format off
const sqlite3_io_methods fileMethods = {
    2, fileClose, fileRead, fileWrite, fileTruncate, fileSync, fileSize, fileLock, fileUnlock,
    fileCheckReservedLock, fileControl, fileSectorSize, fileDeviceCharacteristics,
    fileShmMap, fileShmLock, fileShmBarrier, fileShmUnmap, nullptr, nullptr};

// Version 1: no shared memory, as on a network drive; SQLite then keeps to a rollback journal.
const sqlite3_io_methods fileMethodsWithoutSharedMemory = {
    1, fileClose, fileRead, fileWrite, fileTruncate, fileSync, fileSize, fileLock, fileUnlock,
    fileCheckReservedLock, fileControl, fileSectorSize, fileDeviceCharacteristics,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
// clang-format on

int vfsOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    Recording& r = recording();
    File* f = reinterpret_cast<File*>(file);
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    f->name = name ? sqlite3_mprintf("%s", name) : nullptr;
    f->syncsFolder =
        (flags & SQLITE_OPEN_CREATE) &&
        (flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_SUPER_JOURNAL | SQLITE_OPEN_WAL));
    const int rc = r.real->xOpen(r.real, name, f->real, flags, outFlags);
    bool sharedMemory;
    {
        const std::lock_guard lock(r.mutex);
        sharedMemory = r.sharedMemory;
    }
    // SQLite closes what has methods, whether the open succeeded or not.
    f->base.pMethods = !f->real->pMethods ? nullptr
                       : sharedMemory     ? &fileMethods
                                          : &fileMethodsWithoutSharedMemory;
    if (!f->base.pMethods) {
        sqlite3_free(f->name);
        f->name = nullptr;
    }
    if (rc == SQLITE_OK)
        record(f->name, Event::Create);
    return rc;
}

int vfsDelete(sqlite3_vfs*, const char* name, int syncDirectory)
{
    record(name, Event::Delete);
    if (syncDirectory) {
        beforeSync(name);
        record(name, Event::FolderSync);
    }
    return recording().real->xDelete(recording().real, name, syncDirectory);
}

int vfsAccess(sqlite3_vfs*, const char* name, int flags, int* result)
{
    return recording().real->xAccess(recording().real, name, flags, result);
}

int vfsFullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return recording().real->xFullPathname(recording().real, name, size, out);
}

void* vfsDlOpen(sqlite3_vfs*, const char* name)
{
    return recording().real->xDlOpen(recording().real, name);
}

void vfsDlError(sqlite3_vfs*, int size, char* message)
{
    recording().real->xDlError(recording().real, size, message);
}

void (*vfsDlSym(sqlite3_vfs*, void* library, const char* symbol))(void)
{
    return recording().real->xDlSym(recording().real, library, symbol);
}

void vfsDlClose(sqlite3_vfs*, void* library)
{
    recording().real->xDlClose(recording().real, library);
}

int vfsRandomness(sqlite3_vfs*, int size, char* out)
{
    return recording().real->xRandomness(recording().real, size, out);
}

int vfsSleep(sqlite3_vfs*, int microseconds)
{
    return recording().real->xSleep(recording().real, microseconds);
}

int vfsCurrentTime(sqlite3_vfs*, double* now)
{
    return recording().real->xCurrentTime(recording().real, now);
}

int vfsGetLastError(sqlite3_vfs*, int size, char* message)
{
    return recording().real->xGetLastError(recording().real, size, message);
}

int vfsCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now)
{
    return recording().real->xCurrentTimeInt64(recording().real, now);
}

OnDisk readOnDisk(const std::string& name)
{
    QFile file(QString::fromStdString(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return {true, file.readAll()};
}

// A small generator of its own, so a seed gives the same sectors everywhere.
struct Sectors {
    explicit Sectors(quint32 seed) : state(seed ? seed : 1) {}
    bool kept()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state & 1;
    }
    quint32 state;
};

void writeAt(QByteArray& bytes, qint64 offset, const char* data, qint64 size)
{
    if (bytes.size() < offset + size)
        bytes.resize(offset + size, '\0');
    std::memcpy(bytes.data() + offset, data, size_t(size));
}

} // namespace

PowerLossVfs& PowerLossVfs::install()
{
    static PowerLossVfs vfs;
    static const bool registered = [] {
        Recording& r = recording();
        r.real = sqlite3_vfs_find(nullptr);
        if (!r.real)
            qFatal("SQLite has no default VFS");
        sqlite3_vfs& v = r.vfs;
        v.iVersion = 2;
        v.szOsFile = int(sizeof(File)) + r.real->szOsFile;
        v.mxPathname = r.real->mxPathname;
        v.zName = "morv-powerloss";
        v.xOpen = vfsOpen;
        v.xDelete = vfsDelete;
        v.xAccess = vfsAccess;
        v.xFullPathname = vfsFullPathname;
        v.xDlOpen = vfsDlOpen;
        v.xDlError = vfsDlError;
        v.xDlSym = vfsDlSym;
        v.xDlClose = vfsDlClose;
        v.xRandomness = vfsRandomness;
        v.xSleep = vfsSleep;
        v.xCurrentTime = vfsCurrentTime;
        v.xGetLastError = vfsGetLastError;
        v.xCurrentTimeInt64 = vfsCurrentTimeInt64;
        if (sqlite3_vfs_register(&v, 1) != SQLITE_OK)
            qFatal("the power-loss VFS could not be registered");
        return true;
    }();
    Q_UNUSED(registered)
    return vfs;
}

void PowerLossVfs::startRecording(const QString& databasePath)
{
    Recording& r = recording();
    const std::lock_guard lock(r.mutex);
    std::string full(size_t(r.real->mxPathname) + 1, '\0');
    if (r.real->xFullPathname(r.real, databasePath.toLocal8Bit().constData(), int(full.size()),
                              full.data()) != SQLITE_OK)
        qFatal("no full name for %s", qPrintable(databasePath));
    full.resize(std::strlen(full.c_str()));
    for (int i = 0; i < recordedFiles; ++i) {
        r.names[i] = full + suffixes[i];
        r.before[i] = readOnDisk(r.names[i]);
    }
    r.events.clear();
    r.syncs.clear();
    r.on = true;
}

void PowerLossVfs::stopRecording()
{
    Recording& r = recording();
    const std::lock_guard lock(r.mutex);
    r.on = false;
}

int PowerLossVfs::syncs() const
{
    Recording& r = recording();
    const std::lock_guard lock(r.mutex);
    return int(r.syncs.size());
}

QString PowerLossVfs::describeSync(int sync) const
{
    Recording& r = recording();
    const std::lock_guard lock(r.mutex);
    if (sync < 1 || size_t(sync) > r.syncs.size())
        return QStringLiteral("none");
    const Event& e = r.events[r.syncs[size_t(sync - 1)]];
    const std::string& name = r.names[size_t(e.file)];
    const QString file = QString::fromStdString(name.substr(name.find_last_of("/\\") + 1));
    return e.kind == Event::FolderSync ? QStringLiteral("the folder, for ") + file : file;
}

void PowerLossVfs::setBeforeSync(std::function<void(int)> hook)
{
    Recording& r = recording();
    const std::lock_guard lock(r.mutex);
    r.beforeSync = std::move(hook);
}

void PowerLossVfs::setSharedMemory(bool on)
{
    Recording& r = recording();
    const std::lock_guard lock(r.mutex);
    r.sharedMemory = on;
}

bool PowerLossVfs::rebuild(int sync, const QString& path, Unsynced unsynced, quint32 seed) const
{
    Recording& r = recording();
    const std::lock_guard lock(r.mutex);
    if (sync < 1 || size_t(sync) > r.syncs.size() + 1)
        return false;
    const size_t end = size_t(sync) <= r.syncs.size() ? r.syncs[size_t(sync - 1)] : r.events.size();
    Sectors sectors(seed);
    for (int f = 0; f < recordedFiles; ++f) {
        // A file deleted and made again under its name is another file (a journal of each
        // transaction): its generations, the first the one on the disk when recording began.
        std::vector<OnDisk> generations{r.before[f]};
        int current = r.before[f].exists ? 0 : -1;
        // The generation the name stood for at the last sync of the folder: after a power
        // loss a deletion or creation since may not have happened (a journal comes back).
        int named = current;
        // Of each generation, the end of its last sync: what was written before is on disk.
        std::vector<size_t> synced{0};
        std::vector<int> generationOf(end, -1);
        for (size_t i = 0; i < end; ++i) {
            const Event& e = r.events[i];
            if (e.kind == Event::FolderSync) {
                named = current;
                continue;
            }
            if (e.file != f)
                continue;
            if (e.kind == Event::Create && current < 0) {
                generations.push_back(OnDisk{true, {}});
                synced.push_back(0);
                current = int(generations.size()) - 1;
            } else if (e.kind == Event::Delete) {
                current = -1;
            } else if (e.kind == Event::Sync && current >= 0) {
                synced[size_t(current)] = i + 1;
            }
            generationOf[i] = current;
        }
        for (size_t i = 0; i < end; ++i) {
            const Event& e = r.events[i];
            const int g = generationOf[i];
            if (e.file != f || g < 0)
                continue;
            QByteArray& bytes = generations[size_t(g)].bytes;
            const bool onDisk = i < synced[size_t(g)];
            if (e.kind == Event::Truncate) {
                if (onDisk || (unsynced == Unsynced::Torn && sectors.kept()))
                    bytes.resize(e.offset, '\0');
            } else if (e.kind == Event::Write) {
                if (onDisk) {
                    writeAt(bytes, e.offset, e.bytes.constData(), e.bytes.size());
                } else if (unsynced == Unsynced::Torn) {
                    // Sector by sector, as the disk has them: the first and last may be cut.
                    qint64 at = e.offset;
                    const qint64 stop = e.offset + e.bytes.size();
                    while (at < stop) {
                        const qint64 next = std::min(stop, (at / sectorSize + 1) * sectorSize);
                        if (sectors.kept())
                            writeAt(bytes, at, e.bytes.constData() + (at - e.offset), next - at);
                        at = next;
                    }
                }
            }
        }
        // Torn, the folder's last changes may have reached the disk all the same.
        const int left = unsynced == Unsynced::Torn && sectors.kept() ? current : named;
        QFile out(path + QLatin1String(suffixes[f]));
        if (left < 0) {
            if (out.exists() && !out.remove())
                return false;
            continue;
        }
        const QByteArray& bytes = generations[size_t(left)].bytes;
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            out.write(bytes) != bytes.size())
            return false;
    }
    return true;
}

} // namespace morv::test
