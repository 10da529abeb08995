#include "BatchSummary.h"

#include "BadLines.h"

namespace morv {

namespace {
QString perLine(quint64 statements, qint64 lines)
{
    if (lines <= 0)
        return QStringLiteral("0");
    return germanDecimal(double(statements) / double(lines), 1);
}

// ", 3 ausgelassen (fehlerhaft)" where the phase set bad lines aside.
QString setAsideText(const PhaseStatistics& phase)
{
    if (phase.setAside == 0)
        return QString();
    return QStringLiteral(", %1 %2").arg(phase.setAside).arg(BadLines::setAsideWord());
}

// A DebiFzg without a line is no failure: the summary says so instead of its counts.
QString vehicleLine(const PhaseStatistics& v, bool fileEmpty)
{
    if (fileEmpty)
        return QStringLiteral("  Fahrzeuge: keine, DebiFzg ist leer; %1 Anweisungen, %2")
            .arg(v.statements)
            .arg(secondsText(v.milliseconds));
    return QStringLiteral(
               "  Fahrzeuge: %1 Zeilen, %2 importiert, %3 ohne Besitzer, %4 bereits importiert, "
               "%5 doppelt in der Datei, %6 abgelehnt%7; %8 Anweisungen (%9 je Zeile), %10")
        .arg(v.lines)
        .arg(v.imported)
        .arg(v.withoutOwner)
        .arg(v.importedBefore)
        .arg(v.repeated)
        .arg(v.skipped)
        .arg(setAsideText(v))
        .arg(v.statements)
        .arg(perLine(v.statements, v.lines))
        .arg(secondsText(v.milliseconds));
}
} // namespace

QString germanDecimal(double value, int decimals)
{
    return QString::number(value, 'f', decimals).replace(u'.', u',');
}

QString secondsText(qint64 milliseconds)
{
    const int decimals = milliseconds < 1000 ? 3 : milliseconds < 9995 ? 2 : 1;
    return germanDecimal(double(milliseconds) / 1000.0, decimals) + QStringLiteral(" s");
}

QStringList batchSummary(const RunStatistics& s, qint64 wallMilliseconds)
{
    const PhaseStatistics& a1 = s.addressPass1;
    const PhaseStatistics& a2 = s.addressPass2;
    const PhaseStatistics& v = s.vehicles;
    return {
        QStringLiteral("Zusammenfassung:"),
        QStringLiteral("  Adressen, Durchgang 1: %1 Zeilen, %2 importiert, %3 bereits konvertiert, "
                       "%4 doppelt in der Datei, %5 zurückgestellt, %6 abgelehnt%7; %8 "
                       "Anweisungen (%9 je Zeile), %10")
            .arg(a1.lines)
            .arg(a1.imported)
            .arg(a1.convertedBefore)
            .arg(a1.repeated)
            .arg(a1.deferred)
            .arg(a1.skipped)
            .arg(setAsideText(a1))
            .arg(a1.statements)
            .arg(perLine(a1.statements, a1.lines))
            .arg(secondsText(a1.milliseconds)),
        QStringLiteral("  Adressen, Durchgang 2: %1 Zeilen, %2 importiert, davon %3 mit neuer ID, "
                       "%4 bereits konvertiert, %5 doppelt in der Datei, %6 abgelehnt; "
                       "%7 Anweisungen (%8 je Zeile), %9")
            .arg(a2.lines)
            .arg(a2.imported)
            .arg(a2.reKeyed)
            .arg(a2.convertedBefore)
            .arg(a2.repeated)
            .arg(a2.skipped)
            .arg(a2.statements)
            .arg(perLine(a2.statements, a2.lines))
            .arg(secondsText(a2.milliseconds)),
        vehicleLine(v, s.vehicleFileEmpty),
        QStringLiteral("  Laufzeit: ") + secondsText(wallMilliseconds),
    };
}

} // namespace morv
