#pragma once

#include <QDir>
#include <QString>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace morv::test {

// A file's path as a driver of the machine underneath sees it. Under wine the ODBC drivers
// are the host's own (wine's odbc32 hands every call to unixODBC), and take Unix paths; wine
// tells them. Elsewhere the path as it is.
inline QString hostPath(const QString& path)
{
#ifdef Q_OS_WIN
    using UnixFileName = char*(CDECL*)(const wchar_t*);
    static const auto unixFileName = reinterpret_cast<UnixFileName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixFileName) {
        const QString native = QDir::toNativeSeparators(path);
        if (char* name = unixFileName(reinterpret_cast<const wchar_t*>(native.utf16()))) {
            const QString unix = QString::fromUtf8(name);
            HeapFree(GetProcessHeap(), 0, name);
            return unix;
        }
    }
#endif
    return path;
}

} // namespace morv::test
