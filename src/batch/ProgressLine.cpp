#include "ProgressLine.h"

#include "Console.h"

#include <QElapsedTimer>

#ifndef Q_OS_WIN
#include <sys/ioctl.h>
#endif

namespace morv {

namespace {
constexpr qint64 redrawIntervalMs = 100;

#ifdef Q_OS_WIN
// Not every Windows console knows the escape that erases to the line's end: blanks do it.
constexpr bool eraseWithBlanks = true;
#else
constexpr bool eraseWithBlanks = false;
#endif
const QString eraseToEnd = QStringLiteral("\033[K");

QString phaseName(int phase)
{
    switch (phase) {
    case 1:
        return QStringLiteral("Adressen, Durchgang 1");
    case 2:
        return QStringLiteral("Adressen, Durchgang 2");
    default:
        return QStringLiteral("Fahrzeuge");
    }
}

// A line wider than the terminal wraps, and a carriage return no longer reaches its start.
int columnsOf(std::FILE* stream)
{
#ifndef Q_OS_WIN
    struct winsize size {};
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
#else
    Q_UNUSED(stream)
#endif
    return 80;
}

ProgressLine::Terminal terminalOf(std::FILE* stream, std::FILE* logStream)
{
    ProgressLine::Terminal terminal;
    terminal.shown = stream && isConsole(stream);
    terminal.sharesLogs = terminal.shown && logStream && isConsole(logStream);
    if (terminal.shown)
        terminal.columns = columnsOf(stream);
    return terminal;
}

ProgressLine::Clock steadyClock()
{
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return timer->elapsed(); };
}

} // namespace

ProgressLine::ProgressLine(std::FILE* stream, std::FILE* logStream)
    : ProgressLine(stream, logStream, terminalOf(stream, logStream), steadyClock())
{
}

ProgressLine::ProgressLine(std::FILE* stream, std::FILE* logStream, Terminal terminal, Clock clock)
    : stream_(stream), logStream_(logStream), terminal_(terminal), clock_(std::move(clock))
{
}

QString ProgressLine::render(int phase, qint64 bytesRead, qint64 bytesTotal, qint64 imported,
                             qint64 linesPerSecond, qint64 secondsLeft)
{
    const int percent = bytesTotal > 0 ? int(bytesRead * 100 / bytesTotal) : 100;
    const QString rate = linesPerSecond < 0 ? QStringLiteral("?") : QString::number(linesPerSecond);
    const auto twoDigits = [](qint64 value) {
        return QString::number(value).rightJustified(2, u'0');
    };
    // m:ss, and h:mm:ss for a run of hours.
    const QString left =
        secondsLeft < 0 ? QStringLiteral("?")
        : secondsLeft < 3600
            ? QString::number(secondsLeft / 60) + u':' + twoDigits(secondsLeft % 60)
            : QString::number(secondsLeft / 3600) + u':' + twoDigits(secondsLeft / 60 % 60) + u':' +
                  twoDigits(secondsLeft % 60);
    return QStringLiteral("%1: %2 %, importiert %3, %4 Zeilen/s, Rest %5")
        .arg(phaseName(phase))
        .arg(percent)
        .arg(imported)
        .arg(rate, left);
}

void ProgressLine::setWorkAhead(qint64 vehicleBytes, std::function<qint64()> deferredBytes)
{
    timeLeft_.setVehicleBytes(vehicleBytes);
    deferredBytes_ = std::move(deferredBytes);
}

void ProgressLine::update(int phase, qint64 linesRead, qint64 bytesRead, qint64 bytesTotal,
                          qint64 imported)
{
    if (!terminal_.shown)
        return;
    const qint64 now = clock_();
    timeLeft_.note({now, phase, linesRead, bytesRead, bytesTotal});
    const bool newPhase = phase != phase_;
    if (newPhase) {
        // Each phase counts its own imports.
        phase_ = phase;
        startImported_ = imported;
    } else if (shown_ && now - drawnMs_ < redrawIntervalMs) {
        return;
    }
    drawnMs_ = now;
    if (phase == 1 && deferredBytes_)
        timeLeft_.setDeferredBytes(deferredBytes_());
    const qint64 perSecond = timeLeft_.linesPerSecond().value_or(-1);
    const std::optional<qint64> leftMs = timeLeft_.millisecondsLeft();
    const qint64 left = leftMs ? *leftMs / 1000 : -1;
    QString text = render(phase, bytesRead, bytesTotal, imported - startImported_, perSecond, left);
    // One column stays free: a line that fills the last one wraps on some terminals.
    if (terminal_.columns > 1)
        text.truncate(terminal_.columns - 1);
    madeWay_ = false;
    draw(text);
    text_ = text;
    shown_ = true;
}

void ProgressLine::beforeLogLine()
{
    if (!shown_ || !terminal_.sharesLogs || madeWay_)
        return;
    draw(QString());
    madeWay_ = true;
}

void ProgressLine::afterLogLine()
{
    if (!madeWay_)
        return;
    // The log line stands before the progress line comes back.
    if (logStream_)
        std::fflush(logStream_);
    draw(text_);
    madeWay_ = false;
}

void ProgressLine::clear()
{
    if (!shown_)
        return;
    if (!madeWay_)
        draw(QString());
    shown_ = false;
    madeWay_ = false;
}

void ProgressLine::draw(const QString& text)
{
    QString line = u'\r' + text;
    if (!eraseWithBlanks)
        line += eraseToEnd;
    else if (drawnLength_ > text.size())
        line += QString(drawnLength_ - text.size(), u' ') + u'\r' + text;
    writeText(stream_, line);
    std::fflush(stream_);
    drawnLength_ = text.size();
}

} // namespace morv
