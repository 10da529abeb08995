#pragma once

#include <QString>
#include <QStringList>

namespace morv {

// The connect string as the programs read it (empty when there is none), and the settings
// file they read it from.
QString storedConnectString();
QString connectSettingsFile();

// Where the programs look for the connect string: the settings file, or the registry key.
QString settingsPlace();

// After a start-up that failed: where the setting is looked for and how to store it when
// there is none, and the quoted form when the settings file lost the quotes around it. Empty
// when the setting looks sound. Both front ends say it: the batch converter on stderr, the
// window after the text of its message. storeWith names the way to store it; by default the
// batch converter's command.
QStringList connectSettingHints(const QString& storeWith = QString());

} // namespace morv
