/*
 * Reads and writes text on a stream that may be a console or carry plain bytes, and hides typing
 * for a while. On Windows consoleHandle picks the way: a console is served by the wide-character
 * calls, any other stream by the C library with UTF-8, which is also the way on other platforms.
 * HiddenInput keeps the mode to restore in variables of this file, because a Ctrl+C or signal
 * handler can be given no object. So only one active HiddenInput may live at a time.
 */
#include "Console.h"

#include <QStringDecoder>
#include <iterator>
#include <string>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <csignal>
#include <termios.h>
#include <unistd.h>
#endif

namespace morv {

namespace {

#ifdef Q_OS_WIN
HANDLE consoleHandle(std::FILE* stream)
{
    // _fileno gives a negative number for a stream with no file behind it, which must not reach
    // _get_osfhandle.
    const int fd = stream ? _fileno(stream) : -1;
    if (fd < 0)
        return nullptr;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD mode = 0;
    // GetConsoleMode fails for files and pipes, which tells a console from them.
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

// A line longer than the buffer comes in several pieces, so reading goes on until a line feed or a
// read that fails or brings nothing.
QString readConsoleLine(HANDLE console)
{
    QString line;
    wchar_t buffer[256];
    DWORD read = 0;
    while (ReadConsoleW(console, buffer, DWORD(std::size(buffer)), &read, nullptr) && read > 0) {
        // ReadConsoleW puts no zero at the end; the count alone says how much of the buffer is
        // valid.
        line += QString::fromWCharArray(buffer, qsizetype(read));
        if (line.endsWith(u'\n'))
            break;
    }
    return line;
}

// The console and its mode before the echo went off, for the handler of Ctrl+C.
HANDLE hiddenConsole = nullptr;
DWORD echoingMode = 0;

BOOL WINAPI restoreEchoAndEnd(DWORD)
{
    if (hiddenConsole)
        SetConsoleMode(hiddenConsole, echoingMode);
    return FALSE; // and the program ends as it would have
}
#else
// The terminal's settings while echo is off, for a signal that ends the program meanwhile:
// the shell must not be left without echo.
struct termios echoingTerminal;
// Of a type a signal handler may read; -1 while no echo is hidden.
volatile sig_atomic_t hiddenTerminal = -1;
constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// What handled each signal before, at the same index as in endingSignals.
void (*previousHandlers[std::size(endingSignals)])(int) = {};

extern "C" void restoreEchoAndEnd(int signal)
{
    if (hiddenTerminal >= 0)
        tcsetattr(hiddenTerminal, TCSANOW, &echoingTerminal);
    // Raised again with its default action, the signal ends the program as if there were no
    // handler, and the shell sees that cause.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
#endif

} // namespace

bool isConsole(std::FILE* stream)
{
#ifdef Q_OS_WIN
    return consoleHandle(stream) != nullptr;
#else
    return stream && isatty(fileno(stream)) == 1;
#endif
}

void writeText(std::FILE* to, const QString& text)
{
#ifdef Q_OS_WIN
    if (const HANDLE console = consoleHandle(to)) {
        // What the stream holds comes first.
        std::fflush(to);
        const auto* data = reinterpret_cast<const wchar_t*>(text.utf16());
        DWORD left = DWORD(text.size());
        DWORD written = 0;
        // The console may take only part of the text; the rest follows until all is out or a call
        // writes nothing.
        while (left > 0 && WriteConsoleW(console, data, left, &written, nullptr) && written > 0) {
            data += written;
            left -= written;
        }
        return;
    }
#endif
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
}

QString readLine(std::FILE* in)
{
    QString line;
#ifdef Q_OS_WIN
    if (const HANDLE console = consoleHandle(in)) {
        line = readConsoleLine(console);
        line.truncate(line.indexOf(u'\n') < 0 ? line.size() : line.indexOf(u'\n'));
    } else
#endif
    {
        // The bytes are decoded together, so no character of several bytes is split. End of input
        // gives the same empty string as an empty line.
        std::string bytes;
        int c;
        while ((c = std::fgetc(in)) != EOF && c != '\n')
            bytes.push_back(char(c));
        QStringDecoder utf8(QStringDecoder::Utf8);
        line = utf8(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
#ifdef Q_OS_WIN
        // cmd's echo and older PowerShell pipe in the system code page.
        if (utf8.hasError())
            line = QString::fromLocal8Bit(bytes.data(), qsizetype(bytes.size()));
#endif
    }
    // Lines from Windows end in a carriage return before the line feed, which is already gone
    // here.
    while (line.endsWith(u'\r'))
        line.chop(1);
    return line;
}

HiddenInput::HiddenInput(std::FILE* in, std::FILE* lineEnd) : lineEnd_(lineEnd)
{
#ifdef Q_OS_WIN
    const HANDLE console = consoleHandle(in);
    if (!console || !GetConsoleMode(console, &echoingMode))
        return;
    hiddenConsole = console;
    SetConsoleCtrlHandler(restoreEchoAndEnd, TRUE);
    SetConsoleMode(console, echoingMode & ~DWORD(ENABLE_ECHO_INPUT));
#else
    const int fd = fileno(in);
    if (isatty(fd) != 1 || tcgetattr(fd, &echoingTerminal) != 0)
        return;
    // The saved settings and the handlers are in place before the echo goes off, so a signal in
    // between finds what to restore.
    struct termios hidden = echoingTerminal;
    hidden.c_lflag &= ~tcflag_t(ECHO);
    hidden.c_lflag |= ECHONL;
    hiddenTerminal = fd;
    for (std::size_t i = 0; i < std::size(endingSignals); ++i)
        previousHandlers[i] = std::signal(endingSignals[i], restoreEchoAndEnd);
    // TCSAFLUSH drops input typed earlier and not yet read; the TCSANOW in the destructor keeps
    // it.
    tcsetattr(fd, TCSAFLUSH, &hidden);
#endif
    hidden_ = true;
}

HiddenInput::~HiddenInput()
{
    // Where the constructor changed nothing, there is no saved mode to put back.
    if (!hidden_)
        return;
#ifdef Q_OS_WIN
    SetConsoleMode(hiddenConsole, echoingMode);
    SetConsoleCtrlHandler(restoreEchoAndEnd, FALSE);
    hiddenConsole = nullptr;
    writeText(lineEnd_, QStringLiteral("\n"));
    std::fflush(lineEnd_);
#else
    tcsetattr(hiddenTerminal, TCSANOW, &echoingTerminal);
    hiddenTerminal = -1;
    for (std::size_t i = 0; i < std::size(endingSignals); ++i)
        std::signal(endingSignals[i], previousHandlers[i]);
#endif
}

} // namespace morv
