#include "ProgressLine.h"

#include "Console.h"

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
} // namespace

ProgressLine::ProgressLine(std::FILE* stream) : stream_(stream), enabled_(isConsole(stream)) {}

QString ProgressLine::render(int phase, qint64 bytesRead, qint64 bytesTotal,
                             const QString& imported, qint64 lines, qint64 elapsedMs)
{
    const int percent = bytesTotal > 0 ? int(bytesRead * 100 / bytesTotal) : 100;
    const qint64 perSecond = elapsedMs > 0 ? lines * 1000 / elapsedMs : 0;
    QString left = QStringLiteral("?");
    if (bytesRead > 0 && elapsedMs > 0) {
        const qint64 seconds = (bytesTotal - bytesRead) * elapsedMs / bytesRead / 1000;
        left = QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    }
    return QStringLiteral("%1: %2 %, importiert %3, %4 Zeilen/s, Rest %5")
        .arg(phaseName(phase))
        .arg(percent)
        .arg(imported)
        .arg(perSecond)
        .arg(left);
}

void ProgressLine::update(int phase, qint64 bytesRead, qint64 bytesTotal, const QString& imported)
{
    if (!enabled_)
        return;
    if (phase != phase_) {
        phase_ = phase;
        lines_ = 0;
        phaseTimer_.start();
    }
    ++lines_;
    if (drawTimer_.isValid() && drawTimer_.elapsed() < redrawIntervalMs)
        return;
    drawTimer_.start();
    const QString text =
        render(phase, bytesRead, bytesTotal, imported, lines_, phaseTimer_.elapsed());
    writeText(stream_, u'\r' + erased(text));
    std::fflush(stream_);
    shownLength_ = text.size();
    shown_ = true;
}

void ProgressLine::clear()
{
    if (!shown_)
        return;
    writeText(stream_,
              u'\r' + erased(QString()) + (eraseWithBlanks ? QStringLiteral("\r") : QString()));
    std::fflush(stream_);
    shown_ = false;
    shownLength_ = 0;
}

QString ProgressLine::erased(const QString& text) const
{
    if (!eraseWithBlanks)
        return text + eraseToEnd;
    return text + QString(qMax<qsizetype>(0, shownLength_ - text.size()), u' ');
}

} // namespace morv
