#include "ConnectSettingHints.h"

#include "ConnectSetting.h"
#include "ConnectString.h"
#include "RegistryReader.h"

#include <QFile>

namespace morv {

namespace {

const QString storeCommand = QStringLiteral("morvtoorb-batch --store-connect-string");

#ifndef Q_OS_WIN
// The value of ConnectStringADO as the settings file holds it, before QSettings reads it;
// empty when it is not there. The registry of Windows holds no such file.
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
#endif

} // namespace

QString storedConnectString()
{
    return RegistryReader().readSetting(QString::fromLatin1(settingApplication),
                                        QString::fromLatin1(settingSection),
                                        QString::fromLatin1(settingKey), QString());
}

QString connectSettingsFile()
{
    return RegistryReader().settingsLocation(QString::fromLatin1(settingApplication),
                                             QString::fromLatin1(settingSection));
}

QString settingsPlace()
{
#ifdef Q_OS_WIN
    // The key as regedit shows it, without the leading backslash.
    return QStringLiteral("Registry %1, Wert %2")
        .arg(connectSettingsFile().mid(1), QString::fromLatin1(settingKey));
#else
    return QStringLiteral("%1, Schlüssel %2 in [General]")
        .arg(connectSettingsFile(), QString::fromLatin1(settingKey));
#endif
}

QStringList connectSettingHints(const QString& storeWith)
{
    const QString store = storeWith.isEmpty() ? storeCommand : storeWith;
    QStringList hints;
    const QString value = storedConnectString();
    if (value.isEmpty()) {
        hints << QStringLiteral("Gesucht in: ") + settingsPlace();
        hints << QStringLiteral("Speichern mit: ") + store;
    }
#ifndef Q_OS_WIN
    // In the settings file an unquoted ";" starts a comment: what is read is only the text
    // before it, and an unquoted "," makes a list of it.
    const QString file = connectSettingsFile();
    const QString raw = rawSettingValue(file);
    if (raw.isEmpty() || raw.startsWith(u'"') || (!raw.contains(u';') && !raw.contains(u',')))
        return hints;
    hints << QStringLiteral("In %1 steht der Connectstring ohne Anführungszeichen: ein \";\" "
                            "beginnt dort einen Kommentar, gelesen wird nur \"%2\".")
                 .arg(file, ConnectString(value).redacted());
    hints << QStringLiteral("So muss die Zeile lauten: %1=\"%2\"")
                 .arg(QString::fromLatin1(settingKey), ConnectString(raw).redacted());
    hints << QStringLiteral("Oder neu speichern mit: ") + store;
#endif
    return hints;
}

} // namespace morv
