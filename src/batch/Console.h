#pragma once

#include <QString>
#include <cstdio>

namespace morv {

// Whether a person sees the stream: a Windows console, a terminal elsewhere. A Windows file
// or pipe, or NUL (which the C library takes for a terminal), is none.
bool isConsole(std::FILE* stream);

// Text to a stream, not flushed. A Windows console gets it as UTF-16, since what it shows of
// bytes depends on its code page (850 for most German users, which turns "ü" into "├╝");
// anything else gets UTF-8.
void writeText(std::FILE* to, const QString& text);

// One line from the stream, without its line end: on a Windows console as typed, elsewhere
// as UTF-8 (on Windows, bytes that are no UTF-8 are taken in the system code page).
QString readLine(std::FILE* in);

// Typing on the console is not shown while it lives; the line end is (written to lineEnd on
// Windows, whose console does not show it then). A Ctrl+C or a signal that ends the program
// meanwhile restores the echo first. Does nothing when in is no console.
class HiddenInput {
public:
    HiddenInput(std::FILE* in, std::FILE* lineEnd);
    ~HiddenInput();
    HiddenInput(const HiddenInput&) = delete;
    HiddenInput& operator=(const HiddenInput&) = delete;

private:
    [[maybe_unused]] std::FILE* lineEnd_;
    bool hidden_ = false;
};

} // namespace morv
