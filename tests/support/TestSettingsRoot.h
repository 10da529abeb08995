#pragma once

#include "RegistryReader.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <memory>

namespace morv::test {

// A place of its own for the settings, RegistryReader's root for as long as it lives: a fresh
// registry key under HKEY_CURRENT_USER\Software on Windows, a fresh folder elsewhere. The root
// before it comes back when it goes; on Windows its key goes with it.
class TestSettingsRoot {
public:
    TestSettingsRoot() : previous_(RegistryReader::root())
    {
#ifdef Q_OS_WIN
        static std::atomic<int> made{0};
        leaf_ = QStringLiteral("MorvToOrb Test %1-%2")
                    .arg(QCoreApplication::applicationPid())
                    .arg(++made);
        root_ = QStringLiteral("HKEY_CURRENT_USER\\Software\\") + leaf_;
#else
        folder_ = std::make_unique<QTemporaryDir>();
        root_ = folder_->path();
#endif
        RegistryReader::setRoot(root_);
    }
    ~TestSettingsRoot()
    {
        RegistryReader::setRoot(previous_);
#ifdef Q_OS_WIN
        QSettings software(QStringLiteral("HKEY_CURRENT_USER\\Software"), QSettings::NativeFormat);
        software.remove(leaf_);
#endif
    }
    TestSettingsRoot(const TestSettingsRoot&) = delete;
    TestSettingsRoot& operator=(const TestSettingsRoot&) = delete;

    const QString& path() const
    {
        return root_;
    }

    // The settings of application and section where RegistryReader keeps them.
    static std::unique_ptr<QSettings> open(const QString& application, const QString& section)
    {
        const QString location = RegistryReader().settingsLocation(application, section);
        // A registry key is named "\HKEY_CURRENT_USER\...", and opened without the backslash.
        return std::make_unique<QSettings>(location.startsWith(u'\\') ? location.mid(1) : location,
                                           QSettings::NativeFormat);
    }

private:
    QString previous_;
    QString root_;
#ifdef Q_OS_WIN
    QString leaf_;
#else
    std::unique_ptr<QTemporaryDir> folder_;
#endif
};

} // namespace morv::test
