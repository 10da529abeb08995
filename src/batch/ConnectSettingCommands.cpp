#include "ConnectSettingCommands.h"

#include "Console.h"
#include "ConsoleText.h"

#include "ConnectSettingHints.h"

#include "ConnectName.h"
#include "ConnectSetting.h"
#include "ConnectString.h"
#include "ConnectionFactory.h"
#include "DbConnection.h"
#include "Failure.h"
#include "OdbcConnectString.h"
#include "OrbCompanies.h"
#include "OrbTables.h"
#include "RegistryReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace morv {

namespace {

const QString promptText = QStringLiteral("Connectstring: ");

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

// An embedded database named as typed may not be found from another folder, nor by a program
// that expands no "~": its path is stored absolute, and the person told so. A file that is not
// there is stored all the same, with a warning: neither program would start on it.
QString withAbsoluteDatabase(const QString& value, std::FILE* err)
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
        printLine(err, QStringLiteral("Datenbank %1 wird als %2 gespeichert, damit beide Programme "
                                      "sie aus jedem Ordner finden.")
                           .arg(given, absolute));
    }
    if (!QFileInfo(absolute).isFile()) {
        printLine(err, QStringLiteral("Warnung: Die Datenbankdatei %1 gibt es nicht; die "
                                      "Programme legen keine an und starten erst, wenn es sie "
                                      "gibt (eine neue Orb-Datenbank: sqlite3 DATEI < "
                                      "schema/orb.sqlite.sql).")
                           .arg(absolute));
    }
    return stored;
}

QString reachedText(qsizetype companies)
{
    if (companies == 0)
        return QStringLiteral("Orb-Datenbank erreicht; sie hat keinen Mandanten.");
    if (companies == 1)
        return QStringLiteral("Orb-Datenbank erreicht: 1 Mandant.");
    return QStringLiteral("Orb-Datenbank erreicht: %1 Mandanten.").arg(companies);
}

} // namespace

void explainConnectSetting(std::FILE* err)
{
    for (const QString& hint : connectSettingHints())
        printLine(err, hint);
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
    const QString stored = withAbsoluteDatabase(value, err);
#ifndef Q_OS_WIN
    // The file may hold a password: nobody but its owner may read it, from its first byte on.
    const mode_t previous = umask(0077);
#endif
    QString file;
    try {
        file = RegistryReader().writeSetting(QString::fromLatin1(settingApplication),
                                             QString::fromLatin1(settingSection),
                                             QString::fromLatin1(settingKey), stored);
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
    const QString connectString = storedConnectString();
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
    if (!ConnectString(connectString).isEmbeddedSqlite()) {
        try {
            const OdbcConnectString odbc = odbcConnectStringFor(connectString);
            printLine(out, QStringLiteral("ODBC: ") +
                               withoutSecrets(ConnectString(odbc.text).redacted(), odbc.secrets));
        } catch (const Failure& failure) {
            printLine(err, failure.description());
            return 3;
        }
    }
    // What a start of either program would find there.
    const std::unique_ptr<DbConnection> connection = openOrbDatabase(connectString, err);
    if (!connection)
        return 3;
    try {
        printLine(out, reachedText(qsizetype(readCompanies(*connection).size())));
    } catch (const Failure& failure) {
        printLine(err, withoutSecrets(failure.description(), connection->secrets()));
        return 3;
    }
    return 0;
}

std::unique_ptr<DbConnection> openOrbDatabase(const QString& connectString, std::FILE* err)
{
    ConnectionFactory factory;
    // A look changes nothing, not even the file's journal.
    factory.setJournalModeKept(true);
    factory.setOpenCheck(checkOrbDatabase);
    try {
        return factory.openConnection(connectString, 0, 0, QString());
    } catch (const Failure& failure) {
        printLine(err,
                  withoutSecrets(failure.description(), ConnectString(connectString).secrets()));
        return nullptr;
    }
}

void warnIfPasswordReadable(std::FILE* err)
{
#ifndef Q_OS_WIN
    const QString file = connectSettingsFile();
    const QFileInfo info(file);
    if (!info.exists())
        return;
    if (ConnectString(storedConnectString()).secrets().isEmpty())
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
