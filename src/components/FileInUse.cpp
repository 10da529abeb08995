#include "FileInUse.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace morv {

bool isHeldByAnotherProgram(const QString& path, QIODevice::OpenMode mode)
{
#ifdef Q_OS_WIN
    // Opened as the program would, sharing everything: what still fails for a sharing or a
    // lock violation is held by someone else.
    const DWORD access = (mode & QIODevice::WriteOnly ? GENERIC_WRITE : 0) |
                         (mode & QIODevice::ReadOnly ? GENERIC_READ : 0);
    const HANDLE handle =
        CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
                    access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return false;
    }
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
#else
    Q_UNUSED(path)
    Q_UNUSED(mode)
    return false;
#endif
}

QString openFailureReason(const QFile& file, QIODevice::OpenMode mode)
{
    if (isHeldByAnotherProgram(file.fileName(), mode))
        return QString::fromUtf8(heldByAnotherProgramText);
    return file.errorString();
}

} // namespace morv
