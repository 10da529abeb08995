#include "ConnectSettingCommands.h"

#include "Console.h"
#include "ConsoleText.h"

#include "ConnectSettingHints.h"

#include "ConnectName.h"
#include "ConnectSetting.h"
#include "ConnectSettingStore.h"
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

QString connectStringForCommand(std::FILE* err)
{
    const QString connectString = storedConnectString();
    if (connectString.isEmpty()) {
        printLine(err, QStringLiteral("Kein Connectstring gespeichert."));
        explainConnectSetting(err);
    }
    return connectString;
}

int storeConnectString(std::FILE* in, std::FILE* err)
{
    const QString value = readConnectString(in, err);
    if (value.trimmed().isEmpty()) {
        printLine(err, QStringLiteral("Kein Connectstring auf der Standardeingabe."));
        return 3;
    }
    const StoredConnectSetting result = storeConnectSetting(value);
    for (const QString& line : result.lines)
        printLine(err, line);
    return result.stored ? 0 : 3;
}

int showConnection(std::FILE* out, std::FILE* err)
{
    warnIfPasswordReadable(err);
    const QString connectString = connectStringForCommand(err);
    if (connectString.isEmpty())
        return 3;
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
