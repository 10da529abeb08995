#pragma once

#include "TestDatabase.h"

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#endif

namespace morv::test {

// Export files that no export ever wrote: what a wrong file choice, a broken copy or a
// hostile sender hands the program.
enum class HostileFile {
    Garbage,  // random bytes, CR and LF among them
    OnlyCr,   // nothing but CR bytes: that many empty lines
    OnlyNul,  // 1 MB of NUL bytes, no line end
    HugeLine, // one line of 100 MB: a record's start, then NUL bytes up to the end
};

inline constexpr int onlyCrLines = 20000;
inline constexpr qint64 hugeLineBytes = 100 * 1024 * 1024;

// Writes the file kind to path; firstLine starts the huge line, so that it passes for a
// record as far as it is read.
inline void writeHostileFile(const QString& path, HostileFile kind, const QByteArray& firstLine)
{
    switch (kind) {
    case HostileFile::Garbage: {
        QRandomGenerator random(4711); // the same bytes in every run
        QByteArray bytes(256 * 1024, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        writeFile(path, bytes);
        break;
    }
    case HostileFile::OnlyCr:
        writeFile(path, QByteArray(onlyCrLines, '\r'));
        break;
    case HostileFile::OnlyNul:
        writeFile(path, QByteArray(1024 * 1024, '\0'));
        break;
    case HostileFile::HugeLine: {
        // Grown rather than written: where the file system allows, the NUL bytes take no room
        // and no time.
        writeFile(path, firstLine);
        QFile file(path);
        if (!file.resize(hugeLineBytes))
            qFatal("cannot grow %s", qPrintable(path));
        break;
    }
    }
}

// The most memory the process has held so far, in bytes; 0 where the system does not tell.
inline qint64 peakMemoryBytes()
{
#ifdef Q_OS_LINUX
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) == 0)
        return qint64(usage.ru_maxrss) * 1024;
#endif
    return 0;
}

// Less than holding the 100 MB line; reading its first 16 MB costs about 16 MB, or some
// 55 MB under AddressSanitizer, which keeps the reader's outgrown buffers for a while.
inline constexpr qint64 boundedMemoryBytes = 96 * 1024 * 1024;

} // namespace morv::test
