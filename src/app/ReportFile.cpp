#include "ReportFile.h"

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

void ReportFile::start(const QByteArray& header) noexcept
{
    try {
        file_.close();
        marked_ = false;
        rowsEnd_ = 0;
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        file_.write(header + unfinishedLine());
        rowsEnd_ = header.size();
        marked_ = true;
        syncToDisk(file_);
    } catch (...) {
        // The report is a by-product of the run, as the log is.
    }
}

void ReportFile::add(const QByteArray& rows) noexcept
{
    if (!file_.isOpen() || rows.isEmpty())
        return;
    try {
        // The mark after the new rows goes first: however far the rows get before the process
        // dies, the file still ends in it.
        if (marked_ && file_.seek(rowsEnd_ + rows.size()))
            file_.write(unfinishedLine());
        if (!file_.seek(rowsEnd_) || file_.write(rows) != rows.size())
            return;
        rowsEnd_ += rows.size();
        syncToDisk(file_);
    } catch (...) {
    }
}

void ReportFile::end() noexcept
{
    if (!file_.isOpen() || !marked_)
        return;
    try {
        if (file_.resize(rowsEnd_)) {
            marked_ = false;
            syncToDisk(file_);
        }
    } catch (...) {
    }
}

} // namespace morv
