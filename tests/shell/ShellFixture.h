#pragma once

#include "FixedClock.h"
#include "FrmMainMorv.h"
#include "MorvGlobal.h"
#include "RecordingInteraction.h"
#include "TestSettingsRoot.h"
#include "WindowProgram.h"

#include <QDir>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace morv::test {

// The connect string setting where the program reads it, kept in a place of the test's own
// (a folder, or a registry key on Windows) instead of the user's settings.
class SettingsSandbox {
public:
    void setConnectString(const QString& value) const { settings()->setValue(key, value); }
    void removeConnectString() const { settings()->remove(key); }

private:
    std::unique_ptr<QSettings> settings() const
    {
        return TestSettingsRoot::open(application, section);
    }

    const QString application = QStringLiteral("Tamsel DBConnect");
    const QString section = QStringLiteral("App9000");
    const QString key = QStringLiteral("ConnectStringADO");

    TestSettingsRoot root_;
};

// The start-up module and the window as the program has them, with a recording interaction, a fixed
// clock and a work folder of its own.
struct Program {
    explicit Program(QString folder = {})
    {
        auto recording = std::make_unique<RecordingInteraction>();
        interaction = recording.get();
        workFolder = folder.isEmpty() ? dir.path() : folder;
        global = std::make_unique<MorvGlobal>(std::move(recording), std::make_unique<FixedClock>(),
                                              workFolder);
    }

    // Main of the window program; the window stays until the program goes.
    bool main()
    {
        window = startWindowProgram(*global);
        return window != nullptr;
    }
    FrmMainMorv* mainWindow() const { return window.get(); }

    QString errorFile() const { return QDir(workFolder).filePath(QStringLiteral("ERRORLOG.txt")); }

    QTemporaryDir dir;
    QString workFolder;
    RecordingInteraction* interaction = nullptr;
    std::unique_ptr<MorvGlobal> global;
    // After the start-up module, so that it goes first: it uses everything else.
    std::unique_ptr<FrmMainMorv> window;
};

// Presses the start button as a person would and waits, with the window's events handled,
// until the run's thread is done with the start. False when it is not done in time.
inline bool startAndWait(FrmMainMorv* window, int timeoutMs = 120000)
{
    window->cmdConvert->click();
    return QTest::qWaitFor([window] { return !window->isRunActive(); }, timeoutMs);
}

// The final message of a completed run: its own text, then the run's folder.
inline QString completedMessage(const FrmMainMorv* window)
{
    return QStringLiteral("Daten erfogreich importiert !\n\nBerichte: ") +
           QDir::toNativeSeparators(window->lastRunFolder());
}

// The five items of a report as the ErrorReporter's message shows them.
inline QString reportText(int number, const QString& description, const QString& module,
                          const QString& procedure)
{
    return QStringLiteral("Fehlernummer: %1\nBeschreibung: %2\nVersion: MorvToOrb Verison "
                          "(1.0.3)\nModul: %3\nProzedur: %4")
        .arg(QString::number(number), description, module, procedure);
}

} // namespace morv::test
