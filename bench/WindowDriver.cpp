// morvtoorb-windowdriver: one conversion through the real main window, as a person would start
// it, for comparing the window with the batch converter.
//
//   morvtoorb-windowdriver --company ID --addresses FILE --vehicles FILE [--work-dir DIR]
//                          [--stay-open]
//
// Reads the connect string as the window does. Every message box is answered with OK as soon
// as it shows and repeated on stderr as "Title: text"; at the end stderr carries the counters,
// the number of log list entries, the time from the click to the end of the run and the
// longest time the window's event loop did not answer during the run (a 10 ms timer's
// greatest lateness). Without a display, run it with QT_QPA_PLATFORM=offscreen.
// With --stay-open the window stays after the run, as it would for a person, until it is closed
// (Alt+F4, a WM_CLOSE); stderr says "Fenster offen" when it waits for that.
// Exit status: 0 the run ended with its final message, 2 it did not, 3 start-up failed or a
// wrong command line.

#include "Clock.h"
#include "FrmMainMorv.h"
#include "MandantComboBox.h"
#include "MorvGlobal.h"
#include "OdbcDriverManager.h"
#include "WidgetInteraction.h"
#include "WindowProgram.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace morv {

namespace {

// The box that ends a completed run begins so; where the lines are that the run did not take
// may follow.
const QString completedText = QStringLiteral("Daten erfogreich importiert !");

void print(const QString& text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

// Answers every message box with OK once it shows. The boxes are modal and run their own
// event loop, in which this timer keeps firing.
class MessageCloser : public QObject {
public:
    MessageCloser()
    {
        timer_.setInterval(20);
        connect(&timer_, &QTimer::timeout, this, &MessageCloser::closeShown);
        timer_.start();
    }

    bool completed() const { return completed_; }

private:
    void closeShown()
    {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget* window : windows) {
            auto* box = qobject_cast<QMessageBox*>(window);
            if (!box || !box->isVisible())
                continue;
            print(box->windowTitle() + QStringLiteral(": ") + box->text());
            completed_ = box->text().startsWith(completedText);
            box->accept();
        }
    }

    QTimer timer_;
    bool completed_ = false;
};

// How long the window's event loop could not answer: a timer due every 10 ms, and the
// greatest lateness of its ticks. It keeps ticking inside message boxes, as they run an
// event loop of their own.
class LoopWatch : public QObject {
public:
    LoopWatch()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(intervalMs);
        connect(&timer_, &QTimer::timeout, this, &LoopWatch::tick);
    }

    void start()
    {
        longest_ = 0;
        since_.start();
        timer_.start();
    }
    void stop()
    {
        tick();
        timer_.stop();
    }
    qint64 longestGapMs() const { return longest_; }

private:
    void tick()
    {
        const qint64 late = since_.restart() - intervalMs;
        longest_ = std::max(longest_, late);
    }

    static constexpr int intervalMs = 10;
    QTimer timer_;
    QElapsedTimer since_;
    qint64 longest_ = 0;
};

} // namespace

} // namespace morv

int main(int argc, char* argv[])
{
    using namespace morv;
    // While this is the only thread: it changes the environment for a moment.
    morv::loadPostgresDriverWithItsOwnDefaults();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("morvtoorb-windowdriver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Runs one conversion through the main window and closes it."));
    parser.addHelpOption();
    const QCommandLineOption companyOption(
        QStringLiteral("company"), QStringLiteral("Company to choose."), QStringLiteral("ID"));
    const QCommandLineOption addressOption(
        QStringLiteral("addresses"), QStringLiteral("Path of DebiAddr."), QStringLiteral("FILE"));
    const QCommandLineOption vehicleOption(
        QStringLiteral("vehicles"), QStringLiteral("Path of DebiFzg."), QStringLiteral("FILE"));
    const QCommandLineOption workOption(
        QStringLiteral("work-dir"),
        QStringLiteral("Folder of LOG.txt and addrtemp (default: the program's folder)."),
        QStringLiteral("DIR"));
    const QCommandLineOption stayOption(
        QStringLiteral("stay-open"),
        QStringLiteral("Leave the window open after the run, until it is closed."));
    parser.addOptions({companyOption, addressOption, vehicleOption, workOption, stayOption});
    parser.process(app);
    if (!parser.isSet(companyOption) || !parser.isSet(addressOption) ||
        !parser.isSet(vehicleOption)) {
        print(QStringLiteral("--company, --addresses and --vehicles are required.\n") +
              parser.helpText());
        return 3;
    }
    const QString workFolder = parser.isSet(workOption)
                                   ? QDir(parser.value(workOption)).absolutePath()
                                   : QCoreApplication::applicationDirPath();

    // Before start-up: its failures show message boxes, too.
    MessageCloser closer;
    MorvGlobal global(std::make_unique<WidgetInteraction>(), std::make_unique<SystemClock>(),
                      workFolder);
    const std::unique_ptr<FrmMainMorv> program = startWindowProgram(global);
    if (!program)
        return 3;
    FrmMainMorv* window = program.get();
    window->ComboMandant->setValue(parser.value(companyOption));
    window->Paddr->setText(parser.value(addressOption));
    window->Pfzg->setText(parser.value(vehicleOption));

    int status = 2;
    QElapsedTimer clock;
    LoopWatch watch;
    // The run works on its own thread; the window says when it is done.
    QObject::connect(window, &FrmMainMorv::runEnded, window, [&] {
        const qint64 milliseconds = clock.elapsed();
        watch.stop();
        print(QStringLiteral("Importierte Adressen: ") + window->CountA->text());
        print(QStringLiteral("Importierte Fahrzeuge: ") + window->CountF->text());
        print(QStringLiteral("Logzeilen: %1").arg(window->List1->model()->rowCount()));
        print(QStringLiteral("Laufzeit: %1 ms").arg(milliseconds));
        print(QStringLiteral("Ereignisschleife: längste Lücke %1 ms").arg(watch.longestGapMs()));
        status = closer.completed() ? 0 : 2;
        if (parser.isSet(stayOption)) {
            print(QStringLiteral("Fenster offen"));
            return;
        }
        window->close();
        QCoreApplication::exit(status);
    });
    // Pressed from the event loop, with the window shown, as a person would press it.
    QTimer::singleShot(0, window, [&] {
        clock.start();
        watch.start();
        window->cmdConvert->click();
    });
    app.exec();
    return status;
}
