#include "ConnectSettingStore.h"

#include "ConnectName.h"
#include "ConnectSetting.h"
#include "ConnectSettingHints.h"
#include "ConnectString.h"
#include "Failure.h"
#include "RegistryReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace morv {

namespace {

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

// An embedded database named as typed may not be found from another folder, nor by a program
// that expands no "~": its path is stored absolute, and the person told so. A file that is not
// there is stored all the same, with a warning: neither program would start on it.
QString withAbsoluteDatabase(const QString& value, QStringList& lines)
{
    const ConnectString connectString(value);
    const QString given = connectString.entry(QStringLiteral("Database")).trimmed();
    if (!connectString.isEmbeddedSqlite() || given.isEmpty())
        return value;
    QString path = given;
    const bool home = path == u'~' || path.startsWith(QLatin1String("~/")) ||
                      path.startsWith(QLatin1String("~\\"));
    if (home)
        path = QDir::homePath() + path.mid(1);
    const QString absolute =
        QDir::toNativeSeparators(QDir::cleanPath(QDir::current().absoluteFilePath(path)));
    QString stored = value;
    if (home || QDir::isRelativePath(path)) {
        stored = connectString.withEntry(QStringLiteral("Database"), absolute);
        lines << QStringLiteral("Datenbank %1 wird als %2 gespeichert, damit beide Programme "
                                "sie aus jedem Ordner finden.")
                     .arg(given, absolute);
    }
    if (!QFileInfo(absolute).isFile()) {
        lines << QStringLiteral("Warnung: Die Datenbankdatei %1 gibt es nicht; die "
                                "Programme legen keine an und starten erst, wenn es sie "
                                "gibt (eine neue Orb-Datenbank: morvtoorb-batch "
                                "--create-database DATEI --company NUMMER).")
                     .arg(absolute);
    }
    return stored;
}

// The settings file, or nothing for the registry; a failure to write is thrown.
QString writeSetting(const QString& value)
{
#ifndef Q_OS_WIN
    // The file may hold a password: nobody but its owner may read it, from its first byte on.
    const mode_t previous = umask(0077);
    struct RestoreMask {
        mode_t mask;
        ~RestoreMask() { umask(mask); }
    } restore{previous};
#endif
    const QString file = RegistryReader().writeSetting(QString::fromLatin1(settingApplication),
                                                       QString::fromLatin1(settingSection),
                                                       QString::fromLatin1(settingKey), value);
#ifndef Q_OS_WIN
    if (!file.isEmpty())
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
    return file;
}

} // namespace

PreparedConnectSetting prepareConnectSetting(const QString& value)
{
    PreparedConnectSetting prepared;
    const QStringList missing = missingNames(value);
    if (!missing.isEmpty()) {
        prepared.lines << QStringLiteral("Connectstring nicht gespeichert: ") +
                              missing.join(QStringLiteral("; ")) + u'.';
        prepared.lines << QStringLiteral("Beide Programme brauchen die Einträge Server=…; und "
                                         "Database=…;, jeden mit \";\" am Ende.");
        return prepared;
    }
    prepared.value = withAbsoluteDatabase(value, prepared.lines);
    prepared.acceptable = true;
    return prepared;
}

StoredConnectSetting storeConnectSetting(const QString& value)
{
    const PreparedConnectSetting prepared = prepareConnectSetting(value);
    StoredConnectSetting result{.stored = false, .lines = prepared.lines};
    if (!prepared.acceptable)
        return result;
    try {
        const QString file = writeSetting(prepared.value);
        // The registry's key and value where there is no file, as regedit shows them.
        result.lines << QStringLiteral("Connectstring gespeichert: %1")
                            .arg(file.isEmpty() ? settingsPlace() : file);
        result.stored = true;
    } catch (const Failure& failure) {
        result.lines << failure.description();
    }
    return result;
}

} // namespace morv
