#include "ConnectSettingCommands.h"

#include "Console.h"
#include "ConsoleText.h"

#include "ConnectName.h"
#include "ConnectSetting.h"
#include "ConnectString.h"
#include "Failure.h"
#include "OdbcConnectString.h"
#include "RegistryReader.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace morv {

namespace {

const QString storeCommand = QStringLiteral("morvtoorb-batch --store-connect-string");
const QString promptText = QStringLiteral("Connectstring: ");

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

// The connect string from a person at a terminal, unseen, or from a pipe as it comes.
QString readConnectString(std::FILE* in, std::FILE* err)
{
    if (isConsole(in)) {
        // Echo off before the prompt: what is typed as soon as the prompt shows is not shown,
        // nor thrown away by the switch.
        const HiddenInput hidden(in, err);
        writeText(err, promptText);
        std::fflush(err);
        return readLine(in);
    }
    return readLine(in);
}

// What the programs would refuse at start-up: an entry whose value they cannot cut out.
QStringList missingNames(const QString& connectString)
{
    QStringList missing;
    for (const char* key : {serverKey, databaseKey}) {
        try {
            cutConnectName(connectString, QString::fromLatin1(key));
        } catch (const Failure& failure) {
            missing.append(failure.description());
        }
    }
    return missing;
}

// The value of ConnectStringADO as the settings file holds it, before QSettings reads it;
// empty when it is not there.
QString rawSettingValue(const QString& file)
{
    QFile settings(file);
    if (!settings.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    const QString key = QString::fromLatin1(settingKey);
    bool general = true;
    while (!settings.atEnd()) {
        const QString line = QString::fromUtf8(settings.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            general = line == QLatin1String("[General]");
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (general && equals > 0 && line.left(equals).trimmed() == key)
            return line.mid(equals + 1).trimmed();
    }
    return QString();
}

} // namespace

QString settingsPlace()
{
#ifdef Q_OS_WIN
    // The key as regedit shows it, without the leading backslash.
    return QStringLiteral("Registry %1, Wert %2")
        .arg(settingsFile().mid(1), QString::fromLatin1(settingKey));
#else
    return QStringLiteral("%1, Schlüssel %2 in [General]")
        .arg(settingsFile(), QString::fromLatin1(settingKey));
#endif
}

void explainConnectSetting(std::FILE* err)
{
    const QString value = readSetting();
    if (value.isEmpty()) {
        printLine(err, QStringLiteral("Gesucht in: ") + settingsPlace());
        printLine(err, QStringLiteral("Speichern mit: ") + storeCommand);
    }
#ifndef Q_OS_WIN
    // In the settings file an unquoted ";" starts a comment: what is read is only the text
    // before it, and an unquoted "," makes a list of it.
    const QString file = settingsFile();
    const QString raw = rawSettingValue(file);
    if (raw.isEmpty() || raw.startsWith(u'"') || (!raw.contains(u';') && !raw.contains(u',')))
        return;
    printLine(err, QStringLiteral("In %1 steht der Connectstring ohne Anführungszeichen: ein \";\" "
                                  "beginnt dort einen Kommentar, gelesen wird nur \"%2\".")
                       .arg(file, ConnectString(value).redacted()));
    printLine(err, QStringLiteral("So muss die Zeile lauten: %1=\"%2\"")
                       .arg(QString::fromLatin1(settingKey), ConnectString(raw).redacted()));
    printLine(err, QStringLiteral("Oder neu speichern mit: ") + storeCommand);
#endif
}

int storeConnectString(std::FILE* in, std::FILE* err)
{
    const QString value = readConnectString(in, err);
    if (value.trimmed().isEmpty()) {
        printLine(err, QStringLiteral("Kein Connectstring auf der Standardeingabe."));
        return 3;
    }
    // Stored, it would only move the refusal to the next start of either program.
    const QStringList missing = missingNames(value);
    if (!missing.isEmpty()) {
        printLine(err, QStringLiteral("Connectstring nicht gespeichert: ") +
                           missing.join(QStringLiteral("; ")) + u'.');
        printLine(err, QStringLiteral("Beide Programme brauchen die Einträge Server=…; und "
                                      "Database=…;, jeden mit \";\" am Ende."));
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
    printLine(err, QStringLiteral("Connectstring gespeichert: %1")
                       .arg(file.isEmpty() ? QStringLiteral("Registry") : file));
    return 0;
}

int showConnection(std::FILE* out, std::FILE* err)
{
    warnIfPasswordReadable(err);
    const QString connectString = readSetting();
    if (connectString.isEmpty()) {
        printLine(err, QStringLiteral("Kein Connectstring gespeichert."));
        explainConnectSetting(err);
        return 3;
    }
    try {
        printLine(out, QStringLiteral("Verbindung zu Server : ") +
                           cutConnectName(connectString, QString::fromLatin1(serverKey)) +
                           QStringLiteral(" auf Datenbank : ") +
                           cutConnectName(connectString, QString::fromLatin1(databaseKey)));
    } catch (const Failure& failure) {
        // The names are cut by the program itself; its texts hold no part of the value.
        printLine(err, failure.description());
        explainConnectSetting(err);
        return 3;
    }
    if (ConnectString(connectString).isEmbeddedSqlite())
        return 0;
    try {
        const OdbcConnectString odbc = odbcConnectStringFor(connectString);
        printLine(out, QStringLiteral("ODBC: ") +
                           withoutSecrets(ConnectString(odbc.text).redacted(), odbc.secrets));
    } catch (const Failure& failure) {
        printLine(err, failure.description());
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
