#include "RegistryReader.h"

#include "Failure.h"

#include <QSettings>

namespace morv {

QString RegistryReader::readSetting(const QString& application, const QString& section,
                                    const QString& key, const QString& defaultValue) const
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, application, section);
    return settings.value(key, defaultValue).toString();
}

QString RegistryReader::writeSetting(const QString& application, const QString& section,
                                     const QString& key, const QString& value) const
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, application, section);
    settings.setValue(key, value);
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        throw Failure(FailureNumber::FileAccess,
                      QStringLiteral("Einstellung konnte nicht gespeichert werden: %1")
                          .arg(settings.fileName()));
    }
    return settings.format() == QSettings::NativeFormat && settings.fileName().startsWith(u'\\')
               ? QString()
               : settings.fileName();
}

QString RegistryReader::settingsLocation(const QString& application, const QString& section) const
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, application, section);
    return settings.fileName();
}

} // namespace morv
