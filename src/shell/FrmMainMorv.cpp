#include "FrmMainMorv.h"

#include "Banner.h"
#include "ConversionRun.h"
#include "DbConnection.h"
#include "DbRecordset.h"
#include "Failure.h"
#include "FileChooser.h"
#include "InputCheck.h"
#include "LogListModel.h"
#include "MandantComboBox.h"
#include "MorvGlobal.h"
#include "UserInteraction.h"
#include "VehicleImport.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeView>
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
const QString closeRefusedTitle = QStringLiteral("Achtung");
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

// The captions were measured for the narrow system font of old; a wider font gets smaller
// until the caption fits its place again.
void fitCaption(QLabel* label)
{
    QFont fitted = label->font();
    while (QFontMetrics(fitted).horizontalAdvance(label->text()) > label->width() &&
           fitted.pointSizeF() > 6.0)
        fitted.setPointSizeF(fitted.pointSizeF() - 0.5);
    label->setFont(fitted);
}

} // namespace

FrmMainMorv::FrmMainMorv(MorvGlobal& global, QWidget* parent)
    : QWidget(parent), global_(global), runLog_(global.workFolder(), global.clock()),
      rejects_(global.workFolder()), report_(global.workFolder()),
      fileChooser_(std::make_unique<DialogFileChooser>(this))
{
    createControls();
    formLoad();
}

FrmMainMorv::~FrmMainMorv() = default;

void FrmMainMorv::setFileChooser(std::unique_ptr<FileChooser> chooser)
{
    fileChooser_ = std::move(chooser);
}

void FrmMainMorv::createControls()
{
    setObjectName(QString::fromLatin1(moduleName));
    setWindowTitle(windowCaption);
    QFont windowFont = font();
    windowFont.setPointSize(8);
    setFont(windowFont);

    // Positions are given at 96 dpi; a screen with more dots per inch gets a larger window.
    const QScreen* display = screen();
    const qreal scale = display ? display->logicalDotsPerInch() / 96.0 : 1.0;
    const auto place = [scale](QWidget* widget, const QRect& at) {
        widget->setGeometry(qRound(at.x() * scale), qRound(at.y() * scale),
                            qRound(at.width() * scale), qRound(at.height() * scale));
    };
    setFixedSize(qRound(clientWidth * scale), qRound(clientHeight * scale));

    banner_ = new Banner(this);
    place(banner_, bannerRect);

    for (int i = 0; i < int(std::size(labelLayouts)); ++i)
        Label2.append(nullptr);
    for (const LabelLayout& entry : labelLayouts) {
        auto* label = new QLabel(QString::fromUtf8(entry.caption), this);
        label->setObjectName(QStringLiteral("Label2_%1").arg(entry.index));
        place(label, entry.rect);
        fitCaption(label);
        Label2[entry.index] = label;
    }

    // Created in tab order, top to bottom.
    ComboMandant = new MandantComboBox(this);
    ComboMandant->setObjectName(QStringLiteral("ComboMandant"));
    place(ComboMandant, comboMandantRect);

    Paddr = new QLineEdit(this);
    Paddr->setObjectName(QStringLiteral("Paddr"));
    place(Paddr, paddrRect);
    Command1 = new QPushButton(browseCaption, this);
    Command1->setObjectName(QStringLiteral("Command1"));
    place(Command1, command1Rect);

    Pfzg = new QLineEdit(this);
    Pfzg->setObjectName(QStringLiteral("Pfzg"));
    place(Pfzg, pfzgRect);
    Command2 = new QPushButton(browseCaption, this);
    Command2->setObjectName(QStringLiteral("Command2"));
    place(Command2, command2Rect);

    QPalette counterColours = palette();
    counterColours.setColor(QPalette::Base, QColor(0xe0, 0xe0, 0xe0));
    counterColours.setColor(QPalette::Text, Qt::blue);
    const auto makeCounter = [&](const QString& name, const QRect& at) {
        auto* counter = new QLineEdit(counterStart, this);
        counter->setObjectName(name);
        counter->setReadOnly(true);
        counter->setPalette(counterColours);
        place(counter, at);
        return counter;
    };
    CountA = makeCounter(QStringLiteral("CountA"), countARect);
    cmdConvert = new QPushButton(convertCaption, this);
    cmdConvert->setObjectName(QStringLiteral("cmdConvert"));
    place(cmdConvert, cmdConvertRect);
    CountF = makeCounter(QStringLiteral("CountF"), countFRect);

    logModel_ = new LogListModel(this);
    // A list box that a run fills with hundreds of thousands of lines: a tree view of one
    // level with rows of equal height adds them without laying out the rows it already has,
    // which a list view does each time.
    List1 = new QTreeView(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setModel(logModel_);
    List1->setHeaderHidden(true);
    List1->setRootIsDecorated(false);
    List1->setItemsExpandable(false);
    List1->setUniformRowHeights(true);
    List1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List1->setSelectionMode(QAbstractItemView::SingleSelection);
    place(List1, list1Rect);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    place(Label1, label1Rect);

    connect(Command1, &QPushButton::clicked, this, &FrmMainMorv::command1Click);
    connect(Command2, &QPushButton::clicked, this, &FrmMainMorv::command2Click);
    connect(cmdConvert, &QPushButton::clicked, this, &FrmMainMorv::cmdConvertClick);
}

void FrmMainMorv::formLoad()
{
    try {
        Label1->setText(connectionServerText + global_.serverName() + connectionDatabaseText +
                        global_.databaseName());
        conversionRunning_ = false;

        std::unique_ptr<DbRecordset> companies = global_.connection().openRecordset(companySource);
        ComboMandant->setFieldSeparator(companyFieldSeparator);
        qint32 firstId = 0;
        if (!companies->isEof())
            firstId = toInt32(companies->fields().item(companyIdColumn).value());
        while (!companies->isEof()) {
            DbFields& fields = companies->fields();
            ComboMandant->addRow(fields.item(companyIdColumn).value().toString() +
                                 companyFieldSeparator +
                                 fields.item(companyDescriptionColumn).value().toString());
            companies->moveNext();
        }
        companies->close();
        companies.reset();
        ComboMandant->setValue(QString::number(firstId));
    } catch (const Failure& failure) {
        reportError(failure, QString::fromLatin1(moduleName), formLoadProcedure);
    }
}

void FrmMainMorv::closeEvent(QCloseEvent* event)
{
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
        // The run lets the window handle its events, a close request among them.
        if (conversionRunning_) {
            refused = true;
            interaction().showMessage(closeRefusedTitle, closeRefusedText,
                                      MessageIcon::Information);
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
        rejects_.close();
        report_.close();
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
            chosen = fileChooser_->chooseFile(title);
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
    // A second start while a run is active would read and write the same files twice.
    if (convertClickActive_ || conversionRunning_)
        return;
    convertClickActive_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{convertClickActive_};
    runConversion();
}

void FrmMainMorv::runConversion()
{
    VehicleImport vehicles;
    ConversionRun run(global_.connection(), global_.idGenerator(), global_.clock(), *this,
                      vehicles);
    run.run();
}

bool FrmMainMorv::checkInput()
{
    qint32 companyId = global_.selectedCompanyId();
    const bool valid = morv::checkInput(
        {ComboMandant->value(), Paddr->text(), Pfzg->text()}, companyId, interaction(),
        [this](const Failure& failure, const QString& module, const QString& procedure) {
            reportError(failure, module, procedure);
        });
    global_.setSelectedCompanyId(companyId);
    return valid;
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
    try {
        logModel_->append(text);
        // The list shows and selects the newest line when the window next draws.
        if (!logFlushPending_) {
            logFlushPending_ = true;
            QTimer::singleShot(logRedrawIntervalMs, this, &FrmMainMorv::showNewLogLines);
        }
    } catch (...) {
        // The line still goes to the file.
    }
    runLog_.write(text);
}

void FrmMainMorv::showNewLogLines()
{
    // The list takes new lines a few times a second: each time it lays its rows out again.
    logFlushPending_ = false;
    if (logModel_->flush())
        List1->setCurrentIndex(logModel_->index(logModel_->rowCount() - 1));
}

void FrmMainMorv::runStarted()
{
    rejects_.startRun();
    report_.startRun();
}

void FrmMainMorv::linesDecided(const QList<LineResult>& lines)
{
    report_.add(lines);
}

void FrmMainMorv::lineSkipped(const QString& file, qint64 lineNumber, SkipReason reason,
                              const QByteArray& rawLine)
{
    rejects_.add(file, lineNumber, reason, rawLine);
}

void FrmMainMorv::clearLog()
{
    logModel_->clear();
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

UserInteraction& FrmMainMorv::interaction()
{
    return global_.interaction();
}

} // namespace morv
