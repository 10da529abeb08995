#pragma once

#include <QString>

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
    QString settingsLocation(const QString& application, const QString& section) const;
};

} // namespace morv
