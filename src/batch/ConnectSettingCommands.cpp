#include "ConnectSettingCommands.h"

#include "ConsoleText.h"

#include "ConnectName.h"
#include "ConnectSetting.h"
#include "ConnectString.h"
#include "Failure.h"
#include "RegistryReader.h"

#include <QFile>
#include <QFileInfo>
#include <string>
#include <sys/stat.h>

namespace morv {

namespace {
QString readSetting()
{
    return RegistryReader().readSetting(QString::fromLatin1(settingApplication),
                                        QString::fromLatin1(settingSection),
                                        QString::fromLatin1(settingKey), QString());
}

QString settingsFile()
{
    return RegistryReader().settingsLocation(QString::fromLatin1(settingApplication),
                                             QString::fromLatin1(settingSection));
}
} // namespace

int storeConnectString(std::FILE* in, std::FILE* err)
{
    std::string line;
    int c;
    while ((c = std::fgetc(in)) != EOF && c != '\n')
        line.push_back(char(c));
    QString value = QString::fromUtf8(line.data(), qsizetype(line.size()));
    while (value.endsWith(u'\r'))
        value.chop(1);
    if (value.trimmed().isEmpty()) {
        printLine(err, QStringLiteral("Keine Verbindungszeichenfolge auf der Standardeingabe."));
        return 3;
    }
#ifndef Q_OS_WIN
    // The file may hold a password: nobody but its owner may read it, from its first byte on.
    const mode_t previous = umask(0077);
#endif
    QString file;
    try {
        file = RegistryReader().writeSetting(QString::fromLatin1(settingApplication),
                                             QString::fromLatin1(settingSection),
                                             QString::fromLatin1(settingKey), value);
    } catch (const Failure& failure) {
#ifndef Q_OS_WIN
        umask(previous);
#endif
        printLine(err, failure.description());
        return 3;
    }
#ifndef Q_OS_WIN
    umask(previous);
    if (!file.isEmpty())
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
    printLine(err, QStringLiteral("Verbindungszeichenfolge gespeichert: %1")
                       .arg(file.isEmpty() ? QStringLiteral("Registry") : file));
    return 0;
}

int showConnection(std::FILE* out, std::FILE* err)
{
    warnIfPasswordReadable(err);
    const QString connectString = readSetting();
    if (connectString.isEmpty()) {
        printLine(
            err,
            QStringLiteral("Keine Verbindungszeichenfolge gespeichert (%1).").arg(settingsFile()));
        return 3;
    }
    try {
        printLine(out, QStringLiteral("Verbindung zu Server : ") +
                           cutConnectName(connectString, QString::fromLatin1(serverKey)) +
                           QStringLiteral(" auf Datenbank : ") +
                           cutConnectName(connectString, QString::fromLatin1(databaseKey)));
    } catch (const Failure& failure) {
        printLine(err,
                  withoutSecrets(failure.description(), ConnectString(connectString).secrets()));
        return 3;
    }
    return 0;
}

void warnIfPasswordReadable(std::FILE* err)
{
#ifndef Q_OS_WIN
    const QString file = settingsFile();
    const QFileInfo info(file);
    if (!info.exists())
        return;
    if (ConnectString(readSetting()).secrets().isEmpty())
        return;
    if (info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)) {
        printLine(err, QStringLiteral("Warnung: %1 enthält ein Passwort und ist für andere lesbar; "
                                      "chmod 600 schützt es.")
                           .arg(file));
    }
#else
    Q_UNUSED(err)
#endif
}

} // namespace morv
