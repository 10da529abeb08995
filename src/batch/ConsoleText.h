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

} // namespace morv
