#pragma once

#include "ConversionHost.h"
#include "ConversionJob.h"
#include "ConversionRecord.h"
#include "CutTextTips.h"
#include "InputCheck.h"
#include "RunLog.h"
#include "UndoRecord.h"

#include <QElapsedTimer>
#include <QList>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QTreeView;
class QPushButton;

namespace morv {

class CheckReport;

class Banner;
class DesktopOpener;
class LogListModel;
class FileChooser;
class MandantComboBox;
class MorvGlobal;
class RunRelay;
class WindowMenus;

// The one window: company, the two export files, the start button, counters, the run log
// and the connection line in its client area, and a menu bar above it with the trial run, the
// undo, the reports, the connection's setting and the guide. It is the host of the conversion
// run and of the undo, which work on the database thread: the window's thread only draws and
// answers the person, and takes what the run shows a few times a second.
class FrmMainMorv : public QWidget, public ConversionHost {
    Q_OBJECT

public:
    explicit FrmMainMorv(MorvGlobal& global, QWidget* parent = nullptr);
    ~FrmMainMorv() override;

    // The browse dialog; tests put their own in.
    void setFileChooser(std::unique_ptr<FileChooser> chooser);
    // What opens the reports' folder and the guide; tests put their own in.
    void setDesktopOpener(std::unique_ptr<DesktopOpener> opener);
    // Where the program looks for the guide; the program's folder unless a test says otherwise.
    void setProgramFolder(const QString& folder) { programFolder_ = folder; }

    // True from an accepted start until the run's thread is done with it.
    bool isRunActive() const { return runActive_; }
    // The folder of the last run that began, with its reports; empty before the first.
    const QString& lastRunFolder() const { return lastRunFolder_; }

    // ConversionHost, on the window's thread; a run reaches it through WindowRunHost.
    bool checkInput() override;
    qint32 selectedCompanyId() const override;
    // What the input check takes from the window, and where it leaves the company.
    InputValues inputValues() const;
    // The person's word that the export files are Windows-1252 even where they read as UTF-8;
    // holds for the runs that follow.
    void setTakeAsWindows1252(bool take) { takeAsWindows1252_ = take; }
    void setSelectedCompanyId(qint32 id);
    QString addressPath() const override;
    QString vehiclePath() const override;
    QString workFolder() const override;
    void writeLog(const QString& text) override;
    void clearLog() override;
    QString counterText(Counter counter) const override;
    void setCounterText(Counter counter, const QString& text) override;
    // Also from the run's thread.
    void setConversionRunning(bool running) override { conversionRunning_ = running; }
    bool isConversionRunning() const override { return conversionRunning_; }
    void reportError(const Failure& failure, const QString& module,
                     const QString& procedure) override;
    UserInteraction& interaction() override;
    void runStarted() override;
    void runOver(RunOutcome outcome, const RunStatistics& statistics) override;
    void lineSkipped(const QString& file, qint64 lineNumber, SkipReason reason,
                     const QByteArray& rawLine) override;
    void lineRepeated(const LineResult& line, const QByteArray& rawLine) override;
    void lineSetAside(const LineResult& line, const QByteArray& rawLine) override;
    void linesDecided(const QList<LineResult>& lines) override;

    // The log list's entries, oldest first.
    QStringList logLines() const;

    // The final message of a run, with a button beside OK that opens the run's folder (the
    // work folder, where the run has none).
    void showRunEnd(const QString& title, const QString& text, const QString& folder);

    // 400 × 386 at 96 dpi below the menu bar, with the controls in it.
    QWidget* clientArea() const { return client_; }
    WindowMenus& menus() const { return *menus_; }
    Banner* banner() const { return banner_; }

    static constexpr const char* moduleName = "frmMainMorv";
    static constexpr int logRedrawIntervalMs = 250;
    // How often at most the window takes what the run has shown: lines, counters, cursor,
    // beeps.
    static constexpr int runOutputIntervalMs = 100;

    // The controls, under the names the window has always used.
    QList<QLabel*> Label2;
    MandantComboBox* ComboMandant = nullptr;
    QLineEdit* Paddr = nullptr;
    QPushButton* Command1 = nullptr;
    QLineEdit* Pfzg = nullptr;
    QPushButton* Command2 = nullptr;
    QLineEdit* CountA = nullptr;
    QPushButton* cmdConvert = nullptr;
    QLineEdit* CountF = nullptr;
    QTreeView* List1 = nullptr;
    QLabel* Label1 = nullptr;

signals:
    // The run's thread is done with a start, whether or not the run began.
    void runEnded();
    // The window goes while a run may be active: the run has been told to stop at its line,
    // and the window waits for it now.
    void runToldToStop();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    void createMenus();
    void formLoad();
    bool formQueryUnload();
    void formUnload();
    void command1Click();
    void command2Click();
    void browse(const QString& title, QLineEdit* pathBox, const QString& procedure);
    void cmdConvertClick();
    void mnuProbelaufClick();
    void mnuAuslassenClick();
    void mnuRuecknahmeClick(bool trial);
    void mnuBerichtsordnerClick();
    void mnuVerbindungClick();
    void mnuVerbindungPruefenClick();
    // The check of the database the connect string names, as a run on the database thread;
    // false when a run is active.
    bool startCheck(const QString& connectString);
    void showCheck(const CheckReport& report);
    void mnuHandbuchClick();
    void mnuUeberClick();
    // Runs the body of the handler procedure; a Failure that leaves it is reported as of that
    // procedure of this module, and the handler ends there.
    void handle(const QString& procedure, const std::function<void()>& body);
    // Starts work on the database thread as a run whose record is that one: nothing else starts
    // until the thread is done with it. notice: what the caption and the banner say meanwhile.
    // False when a run is active.
    bool startRun(const QString& notice, const RunRecord& record, std::function<void()> work);
    // One conversion, or one undo for the company, with this window as its host.
    void runConversion(RunChoices choices);
    void runUndo(qint32 companyId, bool trial);
    // The company of the list chosen in the box; nothing where the box shows none of its rows.
    std::optional<qint32> listedCompany() const;
    // The company chosen in the box, or nothing after a message that says none is.
    std::optional<qint32> chosenCompany();
    // The person's word, after a question that names the company and what stays.
    bool confirmUndo();
    void openOnDesktop(const QString& path);
    // The start button and the menu's entries that start a run, offered or not.
    void offerRuns(bool offered);
    void showRunNotice(const QString& notice);
    void runFinished();
    void runOutputWaiting();
    void showRunOutput();
    void appendLogLines(const QStringList& lines);
    void showNewLogLines();

    MorvGlobal& global_;
    RunLog runLog_;
    ConversionRecord record_;
    UndoRecord undoRecord_;
    // The record of the run in hand, or of the last one.
    const RunRecord* runRecord_ = nullptr;
    // Taken from the record once the run's thread is done with it.
    QString lastRunFolder_;
    std::unique_ptr<FileChooser> fileChooser_;
    std::unique_ptr<DesktopOpener> desktop_;
    QString programFolder_;
    QWidget* client_ = nullptr;
    std::unique_ptr<WindowMenus> menus_;
    LogListModel* logModel_ = nullptr;
    bool logFlushPending_ = false;
    Banner* banner_ = nullptr;
    std::atomic<bool> conversionRunning_ = false;
    // Covers the whole start, the input check included, where ConversionRunning is not yet
    // set, up to the moment the run's thread is done with it.
    bool runActive_ = false;
    bool takeAsWindows1252_ = false;
    // A close asked for while a start was being checked: it follows the end of the start.
    bool closeAfterRun_ = false;
    std::optional<TextWidthEstimate> logWidths_;
    std::unique_ptr<RunRelay> relay_;
    QElapsedTimer sinceRunOutput_;
    bool runOutputScheduled_ = false;
};

} // namespace morv
