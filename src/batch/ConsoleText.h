#pragma once

#include <QString>
#include <cstdio>

namespace morv {

// One line of text to a stream, as UTF-8, flushed so that it stands in order with the rest.
inline void printLine(std::FILE* to, const QString& text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    std::fflush(to);
}

} // namespace morv
