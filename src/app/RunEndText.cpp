#include "RunEndText.h"

#include "ConversionRecord.h"
#include "ImportUndo.h"
#include "RunStatistics.h"
#include "UndoRecord.h"

#include <QStringList>

namespace morv {

namespace {

// One line for a report: what it holds, or that it could not be written.
QString reportLine(bool written, const QString& holds, const char* fileName)
{
    const QString name = QString::fromLatin1(fileName);
    return written ? holds + QStringLiteral(": ") + name
                   : QStringLiteral("%1 konnte nicht geschrieben werden.").arg(name);
}

// The counts, a blank line, then where the lines are and the folder.
QString endText(const QStringList& counts, const QStringList& reports, const RunRecord& run)
{
    QStringList places = reports;
    if (const QString folder = run.folderText(); !folder.isEmpty())
        places << folder;
    return QStringLiteral("\n\n") + counts.join(u'\n') + QStringLiteral("\n\n") +
           places.join(u'\n');
}

} // namespace

QString conversionEndText(const RunStatistics& s, const ConversionRecord& record)
{
    const PhaseStatistics& a1 = s.addressPass1;
    const PhaseStatistics& a2 = s.addressPass2;
    const PhaseStatistics& v = s.vehicles;
    const qint64 repeated = a1.repeated + a2.repeated + v.repeated;
    const qint64 rejected = a1.skipped + a2.skipped + v.skipped;
    QString addresses = QStringLiteral("Importierte Adressen: %1").arg(a1.imported + a2.imported);
    if (a2.reKeyed > 0)
        addresses += QStringLiteral(" (%1 unter neuer ID)").arg(a2.reKeyed);
    QStringList counts{
        addresses,
        QStringLiteral("Importierte Fahrzeuge: %1").arg(v.imported),
        QStringLiteral("Fahrzeuge ohne Besitzer, nicht importiert: %1").arg(v.withoutOwner),
        QStringLiteral("Zeilen mit doppeltem Schlüssel: %1").arg(repeated),
        QStringLiteral("Abgelehnte Zeilen: %1").arg(rejected),
        QStringLiteral("Bereits konvertiert: %1 Adressen, %2 Fahrzeuge")
            .arg(a1.convertedBefore + a2.convertedBefore)
            .arg(v.importedBefore),
    };
    // Only a run that may set lines aside counts them; every other one ends at the first.
    const qint64 setAside = s.setAside();
    if (setAside > 0)
        counts << QStringLiteral("Ausgelassene fehlerhafte Zeilen: %1").arg(setAside);
    QStringList reports;
    reports << reportLine(record.report().isOpen(), QStringLiteral("Jede Zeile mit ihrem Ergebnis"),
                          MigrationReport::fileName);
    if (repeated + rejected > 0 || setAside > 0) {
        reports << reportLine(
            record.rejects().isOpen(),
            setAside > 0 ? QStringLiteral("Die doppelten, abgelehnten und ausgelassenen Zeilen")
                         : QStringLiteral("Die doppelten und abgelehnten Zeilen"),
            RejectFile::fileName);
    }
    return endText(counts, reports, record.run());
}

QString undoEndText(const UndoStatistics& s, const UndoRecord& record)
{
    const QStringList counts{
        QStringLiteral("Entfernte Adressen: %1").arg(s.addresses.removed),
        QStringLiteral("Entfernte Fahrzeuge: %1").arg(s.vehicles.removed),
        QStringLiteral("Behaltene Adressen: %1").arg(s.addresses.considered - s.addresses.removed),
        QStringLiteral("Behaltene Fahrzeuge: %1").arg(s.vehicles.considered - s.vehicles.removed),
    };
    const QStringList reports{
        reportLine(record.report().isOpen(),
                   QStringLiteral("Jede Adresse und jedes Fahrzeug mit Ergebnis und Grund"),
                   UndoReport::fileName)};
    return endText(counts, reports, record.run());
}

} // namespace morv
