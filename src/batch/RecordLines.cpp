#include "RecordLines.h"

#include "FileInUse.h"

#include <QDir>

namespace morv {

QString copyNotWrittenLine(bool written, const QString& path)
{
    if (written)
        return QString();
    return QStringLiteral("  Kopie im Arbeitsordner: %1 konnte nicht geschrieben werden")
               .arg(QDir::toNativeSeparators(path)) +
           heldBy(path);
}

QString heldBy(const QString& path)
{
    return isHeldByAnotherProgram(path)
               ? QStringLiteral(": ") + QString::fromUtf8(heldByAnotherProgramText)
               : QString();
}

} // namespace morv
