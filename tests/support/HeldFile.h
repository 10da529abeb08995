#pragma once

#include <QDir>
#include <QString>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace morv::test {

// A file held open by "another program" that shares it with no one, as a spreadsheet holds a
// CSV file it shows, for as long as it lives (made when missing). Only Windows keeps others
// out of such a file; elsewhere it holds nothing, and isHeld() says so.
class HeldFile {
public:
    explicit HeldFile(const QString& path)
    {
#ifdef Q_OS_WIN
        handle_ = CreateFileW(
            reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
            GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
#else
        Q_UNUSED(path)
#endif
    }
    ~HeldFile()
    {
#ifdef Q_OS_WIN
        if (isHeld())
            CloseHandle(handle_);
#endif
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool isHeld() const
    {
#ifdef Q_OS_WIN
        return handle_ != INVALID_HANDLE_VALUE;
#else
        return false;
#endif
    }

private:
#ifdef Q_OS_WIN
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#endif
};

} // namespace morv::test
