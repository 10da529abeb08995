#pragma once

#include "ConnectSettingHints.h"
#include "DesktopOpener.h"
#include "ExportFixture.h"
#include "FixedClock.h"
#include "FrmMainMorv.h"
#include "MorvGlobal.h"
#include "RecordingInteraction.h"
#include "TestDatabase.h"
#include "TestSettingsRoot.h"
#include "WindowProgram.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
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

// Keeps what the window hands to the desktop, where the program would open a file manager or
// a viewer.
class RecordingDesktop : public DesktopOpener {
public:
    bool open(const QString& path) override
    {
        opened.append(path);
        return opens;
    }

    QStringList opened;
    // Whether the desktop has something that opens it.
    bool opens = true;
};

// A recording desktop put into the window, to read what it was handed.
inline RecordingDesktop& recordDesktop(FrmMainMorv* window)
{
    auto desktop = std::make_unique<RecordingDesktop>();
    RecordingDesktop& recording = *desktop;
    window->setDesktopOpener(std::move(desktop));
    return recording;
}

// The start-up module and the window as the program has them, with a recording interaction, a fixed
// clock and a work folder of its own.
struct Program {
    explicit Program(QString folder = {})
        : Program(std::make_unique<RecordingInteraction>(), folder)
    {
    }
    // With the interaction given: the desktop's own, where a test reads real message boxes.
    explicit Program(std::unique_ptr<UserInteraction> own, QString folder = {})
    {
        interaction = dynamic_cast<RecordingInteraction*>(own.get());
        workFolder = folder.isEmpty() ? dir.path() : folder;
        global = std::make_unique<MorvGlobal>(std::move(own), std::make_unique<FixedClock>(),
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
    // Null where the interaction is the desktop's own.
    RecordingInteraction* interaction = nullptr;
    std::unique_ptr<MorvGlobal> global;
    // After the start-up module, so that it goes first: it uses everything else.
    std::unique_ptr<FrmMainMorv> window;
};

// The export lines of the addresses 1 to count.
inline QList<QByteArray> addressLines(int count)
{
    QList<QByteArray> lines;
    for (int key = 1; key <= count; ++key)
        lines.append(AddressFields{QString::number(key)}.line());
    return lines;
}

// Twelve vehicle lines for the addresses 1 to 10: a vehicle each for 1 to 9, the first of them
// once more, and two whose owners the export does not hold.
inline QList<QByteArray> vehiclesWithTwoOwnersMissing()
{
    QList<QByteArray> vehicles;
    for (int owner = 1; owner <= 9; ++owner)
        vehicles
            << VehicleFields{QString::number(owner), QStringLiteral("HH-A %1").arg(owner)}.line();
    vehicles.insert(4, vehicles.first());
    vehicles << VehicleFields{QStringLiteral("98")}.line()
             << VehicleFields{QStringLiteral("99")}.line();
    return vehicles;
}

// A database with company 3 and its staff member, the setting pointing at it, the two export
// files, and the program on it with both paths entered: what a test of the window's runs needs.
class WindowRunFixture {
protected:
    void prepare(const QList<QByteArray>& addresses, const QList<QByteArray>& vehicles)
    {
        database_ = std::make_unique<TestDatabase>();
        database_->addCompany(3, QStringLiteral("Werkstatt Nord"));
        database_->addStaff(21, 3, true);
        settings_.setConnectString(database_->connectString());
        addresses_ = QDir(database_->folder()).filePath(QStringLiteral("DEBIADDR.TXT"));
        vehicles_ = QDir(database_->folder()).filePath(QStringLiteral("DEBIFZG.TXT"));
        writeFile(addresses_, joinLines(addresses));
        writeFile(vehicles_, joinLines(vehicles));
    }
    // own: the interaction, where the test wants another than a recording one.
    std::unique_ptr<Program> open(std::unique_ptr<UserInteraction> own = nullptr) const
    {
        auto program =
            own ? std::make_unique<Program>(std::move(own)) : std::make_unique<Program>();
        if (!program->main())
            qFatal("start-up failed");
        program->mainWindow()->Paddr->setText(addresses_);
        program->mainWindow()->Pfzg->setText(vehicles_);
        return program;
    }

    SettingsSandbox settings_;
    std::unique_ptr<TestDatabase> database_;
    QString addresses_;
    QString vehicles_;
};

// The texts of the messages shown, in order.
inline QStringList texts(const QList<RecordingInteraction::Message>& messages)
{
    QStringList all;
    for (const RecordingInteraction::Message& message : messages)
        all.append(message.text);
    return all;
}

// Presses the start button as a person would and waits, with the window's events handled,
// until the run's thread is done with the start. False when it is not done in time.
inline bool startAndWait(FrmMainMorv* window, int timeoutMs = 120000)
{
    window->cmdConvert->click();
    return QTest::qWaitFor([window] { return !window->isRunActive(); }, timeoutMs);
}

// Chooses a menu entry as a person would and waits, with the window's events handled, until
// the run's thread is done with what the entry started. False when it is not done in time.
inline bool triggerAndWait(FrmMainMorv* window, QAction* entry, int timeoutMs = 120000)
{
    entry->trigger();
    return QTest::qWaitFor([window] { return !window->isRunActive(); }, timeoutMs);
}

// Acts in the next dialog of that kind as a person would, once the program has opened it.
template <typename Dialog> void inNextDialog(std::function<void(Dialog*)> act)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            act(dialog);
        }
    });
    poll->start(10);
}

// What a completed run counted, as its final message names it.
struct Counted {
    qint64 addresses = 0;
    qint64 vehicles = 0;
    qint64 withoutOwner = 0;
    qint64 repeated = 0;
    qint64 rejected = 0;
    qint64 addressesBefore = 0;
    qint64 vehiclesBefore = 0;
    // Of the addresses, those written under a new key.
    qint64 reKeyed = 0;
    // Bad lines left out.
    qint64 setAside = 0;
};

// The final message of a completed run: its own text, what it counted, which report holds the
// lines, and the run's folder.
inline QString
completedMessage(const FrmMainMorv* window, const Counted& c,
                 const QString& first = QStringLiteral("Daten erfogreich importiert !"))
{
    QString addresses = QString::number(c.addresses);
    if (c.reKeyed > 0)
        addresses += QStringLiteral(" (%1 unter neuer ID)").arg(c.reKeyed);
    QString text = first + QStringLiteral("\n\nImportierte Adressen: %1\n"
                                          "Importierte Fahrzeuge: %2\n"
                                          "Fahrzeuge ohne Besitzer, nicht importiert: %3\n"
                                          "Zeilen mit doppeltem Schlüssel: %4\n"
                                          "Abgelehnte Zeilen: %5\n"
                                          "Bereits konvertiert: %6 Adressen, %7 Fahrzeuge\n")
                               .arg(addresses)
                               .arg(c.vehicles)
                               .arg(c.withoutOwner)
                               .arg(c.repeated)
                               .arg(c.rejected)
                               .arg(c.addressesBefore)
                               .arg(c.vehiclesBefore);
    if (c.setAside > 0)
        text += QStringLiteral("Ausgelassene fehlerhafte Zeilen: %1\n").arg(c.setAside);
    text += QStringLiteral("\nJede Zeile mit ihrem Ergebnis: MIGRATION.csv\n");
    if (c.setAside > 0)
        text +=
            QStringLiteral("Die doppelten, abgelehnten und ausgelassenen Zeilen: REJECTS.txt\n");
    else if (c.repeated + c.rejected > 0)
        text += QStringLiteral("Die doppelten und abgelehnten Zeilen: REJECTS.txt\n");
    return text + QStringLiteral("Berichte: ") + QDir::toNativeSeparators(window->lastRunFolder());
}

// What storing the connect string says last: where it went, the settings file, or the
// registry's key where there is none.
inline QString storedText()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Connectstring gespeichert: ") + settingsPlace();
#else
    return QStringLiteral("Connectstring gespeichert: ") + connectSettingsFile();
#endif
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
