#pragma once

#include <QString>
#include <functional>

namespace morv::test {

// A VFS of the tests' own over SQLite's default one, the way SQLite tests itself for power
// loss. Registered as the process's default, it carries every connection opened after it,
// the program's (through Qt's driver, which loads the same libsqlite3) as well as the tests'
// own. While it records, it keeps every write, truncation, sync and deletion of one database
// file and of its -wal and -journal, in the order they came, and the syncs of their folder
// (the default VFS syncs it with the first sync of a new journal, and after a deletion where
// SQLite asks). From that it writes those files as a power loss at a chosen moment would
// leave them on disk: what a file had when it was last synced stays, what was written since
// is lost, or, torn, kept a sector here and there; a file created or deleted since the last
// sync of the folder may be back as it was then. The -shm file is memory, always lost.
class PowerLossVfs {
public:
    // Registers the VFS as the default, once; every later call returns the same one.
    static PowerLossVfs& install();

    // Records from now on what happens to the database file at path, its -wal and its
    // -journal. What they hold on disk now counts as synced. Forgets an earlier recording.
    void startRecording(const QString& databasePath);
    void stopRecording();

    // The syncs recorded so far, numbered from 1, and the name of the file each one synced
    // (or of the one whose creation or deletion a sync of the folder put on the disk).
    int syncs() const;
    QString describeSync(int sync) const;
    // Called just before each recorded sync goes to the disk, with its number; the test can
    // note there what else stood at that moment (a report file).
    void setBeforeSync(std::function<void(int sync)> hook);
    // Off: the files opened from now on offer SQLite no shared memory, as on a network drive,
    // so it keeps their database in a rollback journal (it will not switch to WAL).
    void setSharedMemory(bool on);

    enum class Unsynced { Lost, Torn };
    // Writes the recorded files to path (the database) and path-wal, path-journal as a power
    // loss just before sync number `sync` would leave them; syncs() + 1 is the moment of the
    // call. A file that would not exist is removed there. Torn: each 512-byte sector of each
    // unsynced write is kept or lost as seed decides, the same seed the same way.
    bool rebuild(int sync, const QString& path, Unsynced unsynced, quint32 seed = 1) const;

private:
    PowerLossVfs() = default;
};

} // namespace morv::test
