#pragma once

#include "Console.h"

#include <QString>
#include <cstdio>

namespace morv {

// One line of text to a stream (UTF-8, or as a Windows console shows it), flushed so that it
// stands in order with the rest.
inline void printLine(std::FILE* to, const QString& text)
{
    writeText(to, text + u'\n');
    std::fflush(to);
}

// A log line that went to out, which a shell may have sent elsewhere, on err as well: said at
// the end, it must be seen. On the one terminal that shows both it stands once.
inline void repeatLogLine(std::FILE* out, std::FILE* err, const QString& text)
{
    if (!isConsole(out) || !isConsole(err))
        printLine(err, text);
}

} // namespace morv
