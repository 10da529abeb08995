#include "Manual.h"

#include <QDir>
#include <QFileInfo>

namespace morv {

namespace {
// A build's programs stand a few folders below the source tree (build/src/shell, build/tests).
constexpr int foldersUp = 4;
} // namespace

QString manualPath(const QString& programFolder)
{
    const QString name = QString::fromLatin1(manualFileName);
    QDir folder(programFolder);
    if (folder.exists(name))
        return folder.absoluteFilePath(name);
    for (int up = 0; up <= foldersUp; ++up) {
        for (const QString& place :
             {QStringLiteral("docs/"), QStringLiteral("share/doc/morvtoorb/")}) {
            if (QFileInfo(folder.filePath(place + name)).isFile())
                return QDir::cleanPath(folder.absoluteFilePath(place + name));
        }
        if (!folder.cdUp())
            break;
    }
    return QString();
}

} // namespace morv
