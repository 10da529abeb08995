#include "UndoReport.h"

#include "MigrationReport.h"

namespace morv {

UndoReport::UndoReport(const QString& workFolder) : file_(workFolder, QString::fromLatin1(fileName))
{
}

QStringList UndoReport::headerFields()
{
    return {QStringLiteral("Art"),
            QStringLiteral("Exportschlüssel"),
            QStringLiteral("Ergebnis"),
            QStringLiteral("Orb-Schlüssel"),
            QStringLiteral("Name oder Kennzeichen"),
            QStringLiteral("Grund")};
}

QString UndoReport::kindText(UndoResult::Kind kind)
{
    return kind == UndoResult::Kind::Address ? QStringLiteral("Adresse")
                                             : QStringLiteral("Fahrzeug");
}

QString UndoReport::outcomeText(bool removed)
{
    return removed ? QStringLiteral("entfernt") : QStringLiteral("behalten");
}

void UndoReport::startUndo(const QString& runFolder, const QString& copyNote) noexcept
{
    try {
        file_.start(runFolder, MigrationReport::row(headerFields()),
                    MigrationReport::row({copyNote}));
    } catch (...) {
        // The report is a by-product of the undo, as the log is.
    }
}

void UndoReport::add(const QList<UndoResult>& results) noexcept
{
    if (!file_.isOpen() || results.isEmpty())
        return;
    try {
        QByteArray rows;
        for (const UndoResult& result : results) {
            rows += MigrationReport::row(
                {kindText(result.kind), result.exportKey, outcomeText(result.removed),
                 QString::number(result.orbKey), result.name, result.reason});
        }
        file_.add(rows);
    } catch (...) {
    }
}

} // namespace morv
