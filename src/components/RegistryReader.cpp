/*
 * Reads and writes single settings as text, through a QSettings object opened anew for each call.
 * The place comes from the application, the section and one root shared by the whole process, so a
 * value is found again only while the root stays the same. A change of root affects only the calls
 * after it.
 */
#include "RegistryReader.h"

#include "Failure.h"

#include <QDir>
#include <QSettings>

namespace morv {

namespace {

QString& settingsRoot()
{
    // Built at the first call, so it is ready even for static objects that start before main.
    static QString root;
    return root;
}

} // namespace

void RegistryReader::setRoot(const QString& root)
{
    settingsRoot() = root;
}

QString RegistryReader::root()
{
    return settingsRoot();
}

std::unique_ptr<QSettings> RegistryReader::open(const QString& application, const QString& section)
{
    const QString& root = settingsRoot();
    if (root.isEmpty()) {
        return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                           application, section);
    }
#ifdef Q_OS_WIN
    const QString place = root + u'\\' + application + u'\\' + section;
#else
    // Root /tmp/t, application App and section Db give /tmp/t/App/Db.conf.
    const QString place =
        QDir(root).filePath(application + u'/' + section + QStringLiteral(".conf"));
#endif
    return std::make_unique<QSettings>(place, QSettings::NativeFormat);
}

QString RegistryReader::readSetting(const QString& application, const QString& section,
                                    const QString& key, const QString& defaultValue) const
{
    return open(application, section)->value(key, defaultValue).toString();
}

QString RegistryReader::writeSetting(const QString& application, const QString& section,
                                     const QString& key, const QString& value) const
{
    const std::unique_ptr<QSettings> settings = open(application, section);
    settings->setValue(key, value);
    // setValue may leave the value in memory; sync writes it out, so that status can report a
    // failed write.
    settings->sync();
    if (settings->status() != QSettings::NoError) {
        throw Failure(FailureNumber::FileAccess,
                      QStringLiteral("Einstellung konnte nicht gespeichert werden: %1")
                          .arg(settings->fileName()));
    }
    return settings->fileName().startsWith(u'\\') ? QString() : settings->fileName();
}

QString RegistryReader::settingsLocation(const QString& application, const QString& section) const
{
    return open(application, section)->fileName();
}

} // namespace morv
