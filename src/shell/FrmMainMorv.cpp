#include "FrmMainMorv.h"

#include "Banner.h"
#include "BoxTexts.h"
#include "ConversionJob.h"
#include "CutTextTips.h"
#include "DatabaseThread.h"
#include "DbConnection.h"
#include "DbRecordset.h"
#include "DesktopOpener.h"
#include "Failure.h"
#include "FileChooser.h"
#include "InputCheck.h"
#include "LogListModel.h"
#include "MandantComboBox.h"
#include "MorvGlobal.h"
#include "RunRelay.h"
#include "UndoJob.h"
#include "UserInteraction.h"
#include "WindowMenus.h"
#include "WindowRunHost.h"
#include "WindowUndoHost.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <exception>
#include <limits>

namespace morv {

namespace {

const QString windowCaption = QStringLiteral("Morvelan 2 Orb");
const QString connectionServerText = QStringLiteral("Verbindung zu Server : ");
const QString connectionDatabaseText = QStringLiteral(" auf Datenbank : ");
const QString companySource = QStringLiteral("Company");
const QString companyIdColumn = QStringLiteral("CompCompId");
const QString companyDescriptionColumn = QStringLiteral("CompDescription1");
const QString companyFieldSeparator = QStringLiteral("|");
const QString addressDialogTitle = QStringLiteral("Pfad zu DebiAddr");
const QString vehicleDialogTitle = QStringLiteral("Pfad zu DebiFzg");
const QString closeRefusedText =
    QStringLiteral("Warten Sie bitte, bis die Konvertierung vollständig abgeschlossen ist...");

const QString formLoadProcedure = QStringLiteral("Form_Load");
const QString formQueryUnloadProcedure = QStringLiteral("Form_QueryUnload");
const QString formUnloadProcedure = QStringLiteral("Form_Unload");
const QString command1Procedure = QStringLiteral("Command1_Click");
const QString command2Procedure = QStringLiteral("Command2_Click");

// The layout in pixels at 96 dpi.
constexpr int clientWidth = 400;
constexpr int clientHeight = 386;
constexpr QRect bannerRect(0, 0, 400, 250);

struct LabelLayout {
    int index;
    const char* caption;
    QRect rect;
};
constexpr LabelLayout labelLayouts[] = {
    {0, "Pfad zu DebiAddr:", QRect(8, 132, 89, 17)},
    {1, "Pfad zu DebiFzg:", QRect(8, 156, 89, 17)},
    {2, "Mandant:", QRect(8, 108, 89, 17)},
    {3, "Importierte Adressen:", QRect(8, 176, 105, 17)},
    {4, "Importierte Fahrzeuge:", QRect(8, 200, 105, 17)},
};
constexpr QRect comboMandantRect(120, 104, 249, 19);
constexpr QRect paddrRect(120, 128, 249, 19);
constexpr QRect command1Rect(372, 128, 21, 19);
constexpr QRect pfzgRect(120, 152, 249, 19);
constexpr QRect command2Rect(372, 152, 21, 19);
constexpr QRect countARect(120, 176, 60, 19);
constexpr QRect cmdConvertRect(188, 176, 179, 41);
constexpr QRect countFRect(120, 200, 60, 19);
constexpr QRect list1Rect(0, 228, 400, 134);
constexpr QRect label1Rect(0, 364, 400, 20);

const QString browseCaption = QStringLiteral("..");
const QString convertCaption = QStringLiteral("Konvertierung starten");
const QString counterStart = QStringLiteral("0");
const QString okCaption = QStringLiteral("OK");
const QString openFolderCaption = QStringLiteral("Berichtsordner öffnen");

qint32 toInt32(const QVariant& value)
{
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    if (!ok || number < std::numeric_limits<qint32>::min() ||
        number > std::numeric_limits<qint32>::max())
        throw Failure(FailureNumber::Runtime,
                      QStringLiteral("\"%1\" ist keine ganze Zahl").arg(value.toString()));
    return static_cast<qint32>(number);
}

// One font for all captions of Label2. They were measured for the narrow system font of
// old: where a caption does not fit its place in the window's font, the font is narrowed
// until every caption fits, which keeps the letters as high as everywhere else in the
// window, and made smaller only when narrowing is not enough.
QFont captionFont(const QFont& windowFont, const QList<QLabel*>& labels)
{
    const auto fits = [&labels](const QFont& font) {
        const QFontMetrics metrics(font);
        for (const QLabel* label : labels) {
            if (metrics.horizontalAdvance(label->text()) > label->width())
                return false;
        }
        return true;
    };
    QFont font = windowFont;
    for (int stretch = QFont::SemiCondensed; !fits(font) && stretch >= QFont::Condensed;
         stretch -= 5)
        font.setStretch(stretch);
    while (!fits(font) && font.pointSizeF() > 6.0)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    return font;
}

// Positions are given at 96 dpi; a screen with more dots per inch gets a larger window.
class Placement {
public:
    explicit Placement(const QScreen* display)
        : scale_(display ? display->logicalDotsPerInch() / 96.0 : 1.0)
    {
    }
    int scaled(int length) const { return qRound(length * scale_); }
    template <typename Widget> Widget* operator()(Widget* widget, const QRect& at) const
    {
        widget->setGeometry(scaled(at.x()), scaled(at.y()), scaled(at.width()),
                            scaled(at.height()));
        return widget;
    }

private:
    qreal scale_;
};

template <typename Widget> Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The captions of Label2, by their index, in one font.
QList<QLabel*> makeCaptions(QWidget* window, const Placement& place)
{
    QList<QLabel*> labels(qsizetype(std::size(labelLayouts)), nullptr);
    for (const LabelLayout& entry : labelLayouts) {
        auto* label = new QLabel(QString::fromUtf8(entry.caption), window);
        label->setObjectName(QStringLiteral("Label2_%1").arg(entry.index));
        place(label, entry.rect);
        labels[entry.index] = label;
    }
    const QFont captions = captionFont(window->font(), labels);
    for (QLabel* label : std::as_const(labels))
        label->setFont(captions);
    return labels;
}

// A counter the run sets, grey and blue, starting at 0.
QLineEdit* makeCounter(QWidget* window, const char* name)
{
    QPalette colours = window->palette();
    colours.setColor(QPalette::Base, QColor(0xe0, 0xe0, 0xe0));
    colours.setColor(QPalette::Text, Qt::blue);
    auto* counter = named(new QLineEdit(counterStart, window), name);
    counter->setReadOnly(true);
    counter->setPalette(colours);
    return counter;
}

// A list box that a run fills with hundreds of thousands of lines: a tree view of one level
// with rows of equal height adds them without laying out the rows it already has, which a list
// view does each time.
QTreeView* makeLogList(QWidget* window, QAbstractItemModel* model)
{
    auto* list = named(new QTreeView(window), "List1");
    list->setModel(model);
    list->setHeaderHidden(true);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // A line wider than the list widens its column, and the list scrolls sideways.
    list->setTextElideMode(Qt::ElideNone);
    list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(QHeaderView::Fixed);
    return list;
}

// What a screen reader says of each control: the caption beside it, without the colon, and for
// the browse buttons, whose ".." says nothing, what they browse for.
void nameForScreenReaders(FrmMainMorv& window)
{
    const std::pair<int, QWidget*> captioned[] = {
        {2, window.ComboMandant}, {0, window.Paddr},  {1, window.Pfzg},
        {3, window.CountA},       {4, window.CountF},
    };
    for (const auto& [index, control] : captioned) {
        QLabel* caption = window.Label2.at(index);
        caption->setBuddy(control);
        QString name = caption->text();
        if (name.endsWith(u':'))
            name.chop(1);
        control->setAccessibleName(name);
    }
    window.Command1->setAccessibleName(addressDialogTitle + QStringLiteral(" wählen"));
    window.Command2->setAccessibleName(vehicleDialogTitle + QStringLiteral(" wählen"));
    window.List1->setAccessibleName(QStringLiteral("Protokoll"));
}

} // namespace

FrmMainMorv::FrmMainMorv(MorvGlobal& global, QWidget* parent)
    : QWidget(parent), global_(global), runLog_(global.workFolder(), global.clock()),
      record_(global.workFolder(), global.clock(), runLog_),
      undoRecord_(global.workFolder(), global.clock(), runLog_),
      fileChooser_(std::make_unique<DialogFileChooser>(this)),
      desktop_(std::make_unique<SystemDesktopOpener>()),
      programFolder_(QCoreApplication::applicationDirPath()),
      relay_(std::make_unique<RunRelay>(
          this, [this] { runOutputWaiting(); },
          [this] {
              showRunOutput();
              showNewLogLines();
          }))
{
    createControls();
    createMenus();
    formLoad();
}

FrmMainMorv::~FrmMainMorv()
{
    // The program ends while a run is active: the run stops at its line, without waiting for
    // the window any more, and the window waits for it before it goes.
    relay_->close();
    emit runToldToStop();
    relay_->waitForRunEnd();
}

void FrmMainMorv::setFileChooser(std::unique_ptr<FileChooser> chooser)
{
    fileChooser_ = std::move(chooser);
}

void FrmMainMorv::setDesktopOpener(std::unique_ptr<DesktopOpener> opener)
{
    desktop_ = std::move(opener);
}

void FrmMainMorv::createControls()
{
    setObjectName(QString::fromLatin1(moduleName));
    setWindowTitle(windowCaption);
    QFont windowFont = font();
    windowFont.setPointSize(8);
    setFont(windowFont);
    const Placement place(screen());
    // The client area keeps its size; the window grows by the menu bar above it.
    client_ = named(new QWidget(this), "clientArea");
    client_->setFixedSize(place.scaled(clientWidth), place.scaled(clientHeight));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(client_);

    banner_ = new Banner(client_);
    place(banner_, bannerRect);
    Label2 = makeCaptions(client_, place);

    // Created in tab order, top to bottom.
    ComboMandant = new MandantComboBox(client_);
    ComboMandant->setObjectName(QStringLiteral("ComboMandant"));
    place(ComboMandant, comboMandantRect);
    Paddr = place(named(new QLineEdit(client_), "Paddr"), paddrRect);
    Command1 = place(named(new QPushButton(browseCaption, client_), "Command1"), command1Rect);
    Pfzg = place(named(new QLineEdit(client_), "Pfzg"), pfzgRect);
    Command2 = place(named(new QPushButton(browseCaption, client_), "Command2"), command2Rect);
    CountA = place(makeCounter(client_, "CountA"), countARect);
    cmdConvert =
        place(named(new QPushButton(convertCaption, client_), "cmdConvert"), cmdConvertRect);
    CountF = place(makeCounter(client_, "CountF"), countFRect);

    logModel_ = new LogListModel(this);
    List1 = place(makeLogList(client_, logModel_), list1Rect);
    List1->header()->resizeSection(0, List1->viewport()->width());
    logWidths_.emplace(List1->font());
    CutTextTips::install(List1);

    Label1 = place(named(new QLabel(client_), "Label1"), label1Rect);
    nameForScreenReaders(*this);

    connect(Command1, &QPushButton::clicked, this, &FrmMainMorv::command1Click);
    connect(Command2, &QPushButton::clicked, this, &FrmMainMorv::command2Click);
    connect(cmdConvert, &QPushButton::clicked, this, &FrmMainMorv::cmdConvertClick);
}

void FrmMainMorv::formLoad()
{
    try {
        Label1->setText(connectionServerText + global_.serverName() + connectionDatabaseText +
                        global_.databaseName());
        CutTextTips::updateLabel(Label1);
        conversionRunning_ = false;

        // Read where the connection lives; the rows read before a failure still show.
        QStringList rows;
        qint32 firstId = 0;
        std::exception_ptr failed;
        global_.onDatabaseThread([&] {
            try {
                std::unique_ptr<DbRecordset> companies =
                    global_.connection().openRecordset(companySource);
                if (!companies->isEof())
                    firstId = toInt32(companies->fields().item(companyIdColumn).value());
                while (!companies->isEof()) {
                    DbFields& fields = companies->fields();
                    rows.append(fields.item(companyIdColumn).value().toString() +
                                companyFieldSeparator +
                                fields.item(companyDescriptionColumn).value().toString());
                    companies->moveNext();
                }
                companies->close();
            } catch (...) {
                failed = std::current_exception();
            }
        });
        ComboMandant->setFieldSeparator(companyFieldSeparator);
        for (const QString& row : std::as_const(rows))
            ComboMandant->addRow(row);
        if (failed)
            std::rethrow_exception(failed);
        ComboMandant->setValue(QString::number(firstId));
    } catch (const Failure& failure) {
        reportError(failure, QString::fromLatin1(moduleName), formLoadProcedure);
    }
}

void FrmMainMorv::closeEvent(QCloseEvent* event)
{
    if (runActive_ && !conversionRunning_) {
        // A start being checked, or one whose run has just ended: the window may not go
        // while the run's thread uses it, and closes once the start is over.
        closeAfterRun_ = true;
        event->ignore();
        return;
    }
    if (!formQueryUnload()) {
        event->ignore();
        return;
    }
    formUnload();
    event->accept();
}

bool FrmMainMorv::formQueryUnload()
{
    bool refused = false;
    try {
        // The run works on its own thread; its box stands while the run goes on.
        if (conversionRunning_) {
            refused = true;
            interaction().showMessage(attentionTitle, closeRefusedText, MessageIcon::Information);
        }
    } catch (const Failure& failure) {
        reportError(failure, QString::fromLatin1(moduleName), formQueryUnloadProcedure);
    }
    return !refused;
}

void FrmMainMorv::formUnload()
{
    try {
        runLog_.close();
        record_.close();
        undoRecord_.close();
        global_.releaseComponents();
    } catch (const Failure& failure) {
        reportError(failure, QString::fromLatin1(moduleName), formUnloadProcedure);
    }
}

void FrmMainMorv::command1Click()
{
    browse(addressDialogTitle, Paddr, command1Procedure);
}

void FrmMainMorv::command2Click()
{
    browse(vehicleDialogTitle, Pfzg, command2Procedure);
}

void FrmMainMorv::browse(const QString& title, QLineEdit* pathBox, const QString& procedure)
{
    try {
        std::optional<QString> chosen;
        try {
            chosen = fileChooser_->chooseFile(title, pathBox->text());
        } catch (const Failure&) {
            // A dialog that fails to show is treated like a cancelled one.
            return;
        }
        if (chosen && !chosen->isEmpty())
            pathBox->setText(*chosen);
    } catch (const Failure& failure) {
        reportError(failure, QString::fromLatin1(moduleName), procedure);
    }
}

void FrmMainMorv::cmdConvertClick()
{
    startRun(QString(), record_.run(), [this] { runConversion({}); });
}

bool FrmMainMorv::startRun(const QString& notice, const RunRecord& record,
                           std::function<void()> work)
{
    // A second start while a run is active would read and write the same files twice.
    if (runActive_ || conversionRunning_)
        return false;
    runActive_ = true;
    runRecord_ = &record;
    // A start is taken once: the button and the menu's runs show it until the start is over.
    offerRuns(false);
    showRunNotice(notice);
    relay_->beginRun();
    auto onThread = [this, work = std::move(work)] {
        try {
            work();
        } catch (...) {
            // The run reports its own failures; nothing more may leave its thread.
        }
        // Posted before the run lets go of the window, which may then be gone.
        QMetaObject::invokeMethod(this, &FrmMainMorv::runFinished, Qt::QueuedConnection);
        relay_->endRun();
    };
    if (DatabaseThread* thread = global_.databaseThread())
        thread->post(std::move(onThread));
    else
        onThread();
    return true;
}

void FrmMainMorv::runConversion(RunChoices choices)
{
    WindowRunHost host(*this, *relay_, runLog_, record_, choices.trial);
    ConversionJob job(global_, host, record_, choices);
    job.run();
    // Stopped by the default-staff lookup: its log line, then why, as the batch converter says
    // it.
    if (const QString why = job.noStaffReason(host.inputAccepted()); !why.isEmpty())
        host.writeLog(why);
}

void FrmMainMorv::runUndo(qint32 companyId, bool trial)
{
    WindowUndoHost host(*this, *relay_, runLog_, undoRecord_);
    host.clearOutput();
    UndoJob job(global_, host, undoRecord_, companyId, trial);
    host.setStatistics(&job.statistics());
    // The close guard holds the window for the whole undo, its final message included.
    setConversionRunning(true);
    const auto over = qScopeGuard([this] { setConversionRunning(false); });
    job.run();
}

void FrmMainMorv::runFinished()
{
    showRunOutput();
    showNewLogLines();
    if (runRecord_ && runRecord_->hasBegun())
        lastRunFolder_ = runRecord_->folder();
    runActive_ = false;
    showRunNotice(QString());
    offerRuns(true);
    emit runEnded();
    if (closeAfterRun_) {
        closeAfterRun_ = false;
        close();
    }
}

void FrmMainMorv::offerRuns(bool offered)
{
    cmdConvert->setEnabled(offered);
    for (QAction* entry : menus_->runEntries())
        entry->setEnabled(offered);
}

void FrmMainMorv::showRunNotice(const QString& notice)
{
    // The caption says it to a screen reader and in the task bar, the banner in the window.
    setWindowTitle(notice.isEmpty() ? windowCaption
                                    : windowCaption + QStringLiteral(" – ") + notice);
    banner_->setNotice(notice);
}

void FrmMainMorv::showRunEnd(const QString& title, const QString& text, const QString& folder)
{
    const int choice = interaction().choose(title, text, MessageIcon::Information,
                                            {okCaption, openFolderCaption}, 0);
    if (choice == 1)
        openOnDesktop(folder.isEmpty() ? workFolder() : folder);
}

void FrmMainMorv::runOutputWaiting()
{
    // A person reads no faster: the output is taken a few times a second, however fast the
    // run shows it.
    if (runOutputScheduled_)
        return;
    const qint64 since =
        sinceRunOutput_.isValid() ? sinceRunOutput_.elapsed() : qint64(runOutputIntervalMs);
    if (since >= runOutputIntervalMs) {
        showRunOutput();
        return;
    }
    runOutputScheduled_ = true;
    QTimer::singleShot(int(runOutputIntervalMs - since), this, [this] {
        runOutputScheduled_ = false;
        showRunOutput();
    });
}

void FrmMainMorv::showRunOutput()
{
    const RunOutput output = relay_->takeOutput();
    sinceRunOutput_.start();
    if (output.clearLog)
        clearLog();
    appendLogLines(output.logLines);
    if (output.countA)
        setCounterText(Counter::Addresses, *output.countA);
    if (output.countF)
        setCounterText(Counter::Vehicles, *output.countF);
    for (const bool busy : output.cursorStates)
        interaction().setBusyCursor(busy);
    // Many beeps at once are one beep to the ear.
    if (output.beeps > 0)
        interaction().beep();
}

bool FrmMainMorv::checkInput()
{
    qint32 companyId = global_.selectedCompanyId();
    const bool valid = checkInputInMessages(
        inputValues(), companyId, interaction(),
        [this](const Failure& failure, const QString& module, const QString& procedure) {
            reportError(failure, module, procedure);
        });
    global_.setSelectedCompanyId(companyId);
    return valid;
}

InputValues FrmMainMorv::inputValues() const
{
    return {ComboMandant->value(), Paddr->text(), Pfzg->text(), takeAsWindows1252_};
}

void FrmMainMorv::setSelectedCompanyId(qint32 id)
{
    global_.setSelectedCompanyId(id);
}

qint32 FrmMainMorv::selectedCompanyId() const
{
    return global_.selectedCompanyId();
}

QString FrmMainMorv::addressPath() const
{
    return Paddr->text();
}

QString FrmMainMorv::vehiclePath() const
{
    return Pfzg->text();
}

QString FrmMainMorv::workFolder() const
{
    return global_.workFolder();
}

void FrmMainMorv::writeLog(const QString& text)
{
    appendLogLines({text});
    runLog_.write(text);
}

void FrmMainMorv::appendLogLines(const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    try {
        logModel_->append(lines);
        // The list shows and selects the newest line when the window next draws.
        if (!logFlushPending_) {
            logFlushPending_ = true;
            QTimer::singleShot(logRedrawIntervalMs, this, &FrmMainMorv::showNewLogLines);
        }
    } catch (...) {
        // The lines still go to the file.
    }
}

void FrmMainMorv::showNewLogLines()
{
    // The list takes new lines a few times a second: each time it lays its rows out again.
    logFlushPending_ = false;
    const int shown = logModel_->rowCount();
    if (!logModel_->flush())
        return;
    // The column is as wide as the widest line, estimated: shaping every line of a long run
    // would keep the window's thread busy. A character's width to spare covers the estimate.
    const QStringList& lines = logModel_->lines();
    int widest = 0;
    for (int row = shown; row < logModel_->rowCount(); ++row)
        widest = std::max(widest, logWidths_->width(lines.at(row)));
    const int needed =
        CutTextTips::cellWidth(List1, QString()) + widest + List1->fontMetrics().averageCharWidth();
    if (needed > List1->header()->sectionSize(0))
        List1->header()->resizeSection(0, needed);
    List1->setCurrentIndex(logModel_->index(logModel_->rowCount() - 1));
}

void FrmMainMorv::runStarted()
{
    record_.runStarted(addressPath(), vehiclePath(), selectedCompanyId());
}

void FrmMainMorv::lineRepeated(const LineResult& line, const QByteArray& rawLine)
{
    record_.lineRepeated(line, rawLine);
}

void FrmMainMorv::lineSetAside(const LineResult& line, const QByteArray& rawLine)
{
    record_.lineSetAside(line, rawLine);
}

void FrmMainMorv::linesDecided(const QList<LineResult>& lines)
{
    record_.linesDecided(lines);
}

void FrmMainMorv::runOver(RunOutcome outcome, const RunStatistics& statistics)
{
    record_.runOver(outcome, statistics);
}

void FrmMainMorv::lineSkipped(const QString& file, qint64 lineNumber, SkipReason reason,
                              const QByteArray& rawLine)
{
    record_.lineSkipped(file, lineNumber, reason, rawLine);
}

void FrmMainMorv::clearLog()
{
    logModel_->clear();
    List1->header()->resizeSection(0, List1->viewport()->width());
}

QStringList FrmMainMorv::logLines() const
{
    return logModel_->lines();
}

QString FrmMainMorv::counterText(Counter counter) const
{
    return (counter == Counter::Addresses ? CountA : CountF)->text();
}

void FrmMainMorv::setCounterText(Counter counter, const QString& text)
{
    (counter == Counter::Addresses ? CountA : CountF)->setText(text);
}

void FrmMainMorv::reportError(const Failure& failure, const QString& module,
                              const QString& procedure)
{
    global_.reportError(failure, module, procedure);
}

void FrmMainMorv::handle(const QString& procedure, const std::function<void()>& body)
{
    try {
        body();
    } catch (const Failure& failure) {
        reportError(failure, QString::fromLatin1(moduleName), procedure);
    }
}

UserInteraction& FrmMainMorv::interaction()
{
    return global_.interaction();
}

} // namespace morv
