#include "ReportFile.h"

#include <QDir>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace morv {

bool syncToDisk(QFile& file) noexcept
{
    if (!file.isOpen() || !file.flush())
        return false;
#ifdef Q_OS_WIN
    // FlushFileBuffers under the C runtime's descriptor that Qt hands out.
    return _commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

ReportFile::ReportFile(const QString& workFolder, const QString& name) : name_(name)
{
    copy_.file.setFileName(QDir(workFolder).filePath(name));
}

void ReportFile::start(const QString& runFolder, const QByteArray& header,
                       const QByteArray& copyNote) noexcept
{
    try {
        if (runFolder.isEmpty()) {
            own_.file.close();
            own_.file.setFileName(QString());
        } else {
            own_.start(QDir(runFolder).filePath(name_), header);
        }
        copy_.start(copy_.file.fileName(), copyNote + header);
    } catch (...) {
        // The report is a by-product of the run, as the log is.
    }
}

void ReportFile::add(const QByteArray& rows) noexcept
{
    own_.add(rows);
    copy_.add(rows);
}

void ReportFile::end() noexcept
{
    own_.end();
    copy_.end();
}

void ReportFile::close() noexcept
{
    own_.file.close();
    copy_.file.close();
}

void ReportFile::Marked::start(const QString& path, const QByteArray& head) noexcept
{
    try {
        file.close();
        file.setFileName(path);
        marked = false;
        rowsEnd = 0;
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        file.write(head + unfinishedLine());
        rowsEnd = head.size();
        marked = true;
        syncToDisk(file);
    } catch (...) {
    }
}

void ReportFile::Marked::add(const QByteArray& rows) noexcept
{
    if (!file.isOpen() || rows.isEmpty())
        return;
    try {
        // The mark after the new rows goes first: however far the rows get before the process
        // dies, the file still ends in it.
        if (marked && file.seek(rowsEnd + rows.size()))
            file.write(unfinishedLine());
        if (!file.seek(rowsEnd) || file.write(rows) != rows.size())
            return;
        rowsEnd += rows.size();
        syncToDisk(file);
    } catch (...) {
    }
}

void ReportFile::Marked::end() noexcept
{
    if (!file.isOpen() || !marked)
        return;
    try {
        if (file.resize(rowsEnd)) {
            marked = false;
            syncToDisk(file);
        }
    } catch (...) {
    }
}

} // namespace morv
