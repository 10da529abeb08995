#include "ConnectSettingCommands.h"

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
#include <iterator>
#include <string>

#ifndef Q_OS_WIN
#include <csignal>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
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

QString readLine(std::FILE* in)
{
    std::string line;
    int c;
    while ((c = std::fgetc(in)) != EOF && c != '\n')
        line.push_back(char(c));
    QString value = QString::fromUtf8(line.data(), qsizetype(line.size()));
    while (value.endsWith(u'\r'))
        value.chop(1);
    return value;
}

#ifndef Q_OS_WIN
// The terminal's settings while echo is off, for a signal that ends the program meanwhile:
// the shell must not be left without echo.
struct termios echoingTerminal;
volatile sig_atomic_t hiddenTerminal = -1;
constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void restoreEchoAndEnd(int signal)
{
    if (hiddenTerminal >= 0)
        tcsetattr(hiddenTerminal, TCSANOW, &echoingTerminal);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Echo off, the line end still shown, for as long as it lives.
class HiddenInput {
public:
    explicit HiddenInput(int fd)
    {
        if (tcgetattr(fd, &echoingTerminal) != 0)
            return;
        struct termios hidden = echoingTerminal;
        hidden.c_lflag &= ~tcflag_t(ECHO);
        hidden.c_lflag |= ECHONL;
        hiddenTerminal = fd;
        for (std::size_t i = 0; i < std::size(endingSignals); ++i)
            previous_[i] = std::signal(endingSignals[i], restoreEchoAndEnd);
        tcsetattr(fd, TCSAFLUSH, &hidden);
    }
    ~HiddenInput()
    {
        if (hiddenTerminal < 0)
            return;
        tcsetattr(hiddenTerminal, TCSANOW, &echoingTerminal);
        hiddenTerminal = -1;
        for (std::size_t i = 0; i < std::size(endingSignals); ++i)
            std::signal(endingSignals[i], previous_[i]);
    }
    HiddenInput(const HiddenInput&) = delete;
    HiddenInput& operator=(const HiddenInput&) = delete;

private:
    void (*previous_[std::size(endingSignals)])(int) = {};
};
#endif

// The connect string from a person at a terminal, unseen, or from a pipe as it comes.
QString readConnectString(std::FILE* in, std::FILE* err)
{
#ifndef Q_OS_WIN
    if (isatty(fileno(in)) == 1) {
        // Echo off before the prompt: what is typed as soon as the prompt shows is not shown,
        // nor thrown away by the switch.
        const HiddenInput hidden(fileno(in));
        const QByteArray prompt = promptText.toUtf8();
        std::fwrite(prompt.constData(), 1, size_t(prompt.size()), err);
        std::fflush(err);
        return readLine(in);
    }
#else
    Q_UNUSED(err)
#endif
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
    return QStringLiteral("Registry HKEY_CURRENT_USER\\Software\\%1\\%2, Wert %3")
        .arg(QString::fromLatin1(settingApplication), QString::fromLatin1(settingSection),
             QString::fromLatin1(settingKey));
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
