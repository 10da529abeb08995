#pragma once

#include <QString>
#include <memory>

class QSettings;

namespace morv {

// Settings of the Tamsel tools: the registry key HKEY_CURRENT_USER\Software\<application>\<section>
// on Windows, the file <config folder>/<application>/<section>.conf elsewhere.
class RegistryReader {
public:
    QString readSetting(const QString& application, const QString& section, const QString& key,
                        const QString& defaultValue) const;
    // Stores a value where readSetting finds it; returns the settings file's path (empty on
    // the registry). Throws a Failure when the value could not be stored.
    QString writeSetting(const QString& application, const QString& section, const QString& key,
                         const QString& value) const;
    // The settings file, or the registry key as "\HKEY_CURRENT_USER\Software\...".
    QString settingsLocation(const QString& application, const QString& section) const;

    // Where every reader of the process keeps the settings instead of the user's own place:
    // a registry key such as "HKEY_CURRENT_USER\Software\Tests\1" on Windows, a folder
    // elsewhere; empty for the user's own. Tests set it, so that they never read or change a
    // person's real connect string: QSettings::setPath moves the files, not the registry.
    static void setRoot(const QString& root);
    static QString root();

private:
    static std::unique_ptr<QSettings> open(const QString& application, const QString& section);
};

} // namespace morv
