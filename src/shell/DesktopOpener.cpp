#include "DesktopOpener.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace morv {

bool SystemDesktopOpener::open(const QString& path)
{
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        return true;
#ifdef Q_OS_WIN
    // A Windows without a program for .md files still has Notepad, with which the Start menu
    // opens the guide too.
    if (QFileInfo(path).isFile())
        return QProcess::startDetached(QStringLiteral("notepad.exe"), {path});
#endif
    return false;
}

} // namespace morv
