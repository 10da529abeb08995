// The main window's menu entries: the trial run, the run that leaves bad lines out, the undo and
// its trial, the reports' folder, the connection's setting, the guide and what the program is.
#include "FrmMainMorv.h"

#include "BoxTexts.h"
#include "ConnectDialog.h"
#include "ConnectSettingHints.h"
#include "DbConnection.h"
#include "DesktopOpener.h"
#include "ExportLine.h"
#include "MandantComboBox.h"
#include "Manual.h"
#include "MorvGlobal.h"
#include "ReportError.h"
#include "UserInteraction.h"
#include "WindowMenus.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLayout>
#include <QMenuBar>

namespace morv {

namespace {

const QString trialNotice = QStringLiteral("Probelauf – nichts wird gespeichert");
const QString setAsideNotice = QStringLiteral("Fehlerhafte Zeilen werden ausgelassen");
const QString undoNotice = QStringLiteral("Rücknahme des Imports");
const QString undoTrialNotice = QStringLiteral("Probelauf der Rücknahme – nichts wird gespeichert");

const QString noCompanyText =
    QStringLiteral("Bitte zuerst den Mandanten wählen, dessen Import zurückgenommen werden soll.");
const QString confirmUndoText = QStringLiteral(
    "Was MorvToOrb für Mandant %1 importiert hat, zurücknehmen?\n\n"
    "Entfernt wird davon, was seit dem Import niemand geändert hat und worauf nichts anderes "
    "verweist; alles andere bleibt, wie es ist. Was bleibt und warum, steht danach in "
    "UNDO.csv.\n\n"
    "Der Probelauf der Rücknahme zeigt vorher, was entfernt würde, ohne etwas zu ändern.");
const QString undoCaption = QStringLiteral("Zurücknehmen");
const QString notOpenedText = QStringLiteral("%1 konnte nicht geöffnet werden.");
const QString noManualText = QStringLiteral("Das Handbuch %1 steht nicht im Programmordner %2.");
const QString afterStoringText =
    QStringLiteral("Die Verbindung gilt ab dem nächsten Start von MorvToOrb; bis dahin arbeitet "
                   "dieses Fenster mit der Datenbank, mit der es verbunden ist.");
const QString aboutText =
    QStringLiteral("MorvToOrb, Version %1\n"
                   "Kunden und Fahrzeuge aus DebiAddr und DebiFzg nach Orb\n\n"
                   "Datenbank: %2\n"
                   "Connectstring: %3\n"
                   "Arbeitsordner: %4 (LOG.txt, Berichte)");

const QString probelaufProcedure = QStringLiteral("mnuProbelauf_Click");
const QString auslassenProcedure = QStringLiteral("mnuAuslassen_Click");
const QString ruecknahmeProcedure = QStringLiteral("mnuRuecknahme_Click");
const QString ruecknahmeProbelaufProcedure = QStringLiteral("mnuRuecknahmeProbelauf_Click");
const QString berichtsordnerProcedure = QStringLiteral("mnuBerichtsordner_Click");
const QString verbindungProcedure = QStringLiteral("mnuVerbindung_Click");
const QString handbuchProcedure = QStringLiteral("mnuHandbuch_Click");
const QString ueberProcedure = QStringLiteral("mnuUeber_Click");

} // namespace

void FrmMainMorv::createMenus()
{
    menus_ = std::make_unique<WindowMenus>(this);
    layout()->setMenuBar(menus_->bar);
    connect(menus_->mnuProbelauf, &QAction::triggered, this, &FrmMainMorv::mnuProbelaufClick);
    connect(menus_->mnuAuslassen, &QAction::triggered, this, &FrmMainMorv::mnuAuslassenClick);
    connect(menus_->mnuRuecknahme, &QAction::triggered, this,
            [this] { mnuRuecknahmeClick(false); });
    connect(menus_->mnuRuecknahmeProbelauf, &QAction::triggered, this,
            [this] { mnuRuecknahmeClick(true); });
    connect(menus_->mnuBerichtsordner, &QAction::triggered, this,
            &FrmMainMorv::mnuBerichtsordnerClick);
    connect(menus_->mnuBeenden, &QAction::triggered, this, &QWidget::close);
    connect(menus_->mnuVerbindung, &QAction::triggered, this, &FrmMainMorv::mnuVerbindungClick);
    connect(menus_->mnuVerbindungPruefen, &QAction::triggered, this,
            &FrmMainMorv::mnuVerbindungPruefenClick);
    connect(menus_->mnuHandbuch, &QAction::triggered, this, &FrmMainMorv::mnuHandbuchClick);
    connect(menus_->mnuUeber, &QAction::triggered, this, &FrmMainMorv::mnuUeberClick);
}

void FrmMainMorv::mnuProbelaufClick()
{
    handle(probelaufProcedure, [this] {
        startRun(trialNotice, record_.run(), [this] { runConversion({.trial = true}); });
    });
}

void FrmMainMorv::mnuAuslassenClick()
{
    handle(auslassenProcedure, [this] {
        startRun(setAsideNotice, record_.run(), [this] {
            runConversion({.badLines = {.setAside = true, .mostSetAside = std::nullopt}});
        });
    });
}

void FrmMainMorv::mnuRuecknahmeClick(bool trial)
{
    handle(trial ? ruecknahmeProbelaufProcedure : ruecknahmeProcedure, [this, trial] {
        if (runActive_ || conversionRunning_)
            return;
        const std::optional<qint32> company = chosenCompany();
        // A trial changes nothing, so it asks nothing.
        if (!company || (!trial && !confirmUndo()))
            return;
        startRun(trial ? undoTrialNotice : undoNotice, undoRecord_.run(),
                 [this, id = *company, trial] { runUndo(id, trial); });
    });
}

std::optional<qint32> FrmMainMorv::listedCompany() const
{
    return ComboMandant->currentIndex() < 0 ? std::nullopt : convertKey(ComboMandant->value());
}

std::optional<qint32> FrmMainMorv::chosenCompany()
{
    // Only a company of the list: the undo takes back what was imported for it.
    const std::optional<qint32> id = listedCompany();
    if (!id)
        interaction().showMessage(notPossibleTitle, noCompanyText, MessageIcon::Information);
    return id;
}

bool FrmMainMorv::confirmUndo()
{
    // Named as the box shows it, number and name.
    return interaction().choose(attentionTitle, confirmUndoText.arg(ComboMandant->currentText()),
                                MessageIcon::Question, {undoCaption, cancelCaption}, 1) == 0;
}

void FrmMainMorv::mnuBerichtsordnerClick()
{
    handle(berichtsordnerProcedure, [this] {
        // The last run's folder; before the first, the folder of all runs, or the work folder
        // with the copies where there is none yet.
        QString folder = lastRunFolder_;
        if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
            const QString reports =
                QDir(workFolder()).filePath(QString::fromLatin1(RunRecord::reportsFolderName));
            folder = QFileInfo(reports).isDir() ? reports : workFolder();
        }
        openOnDesktop(folder);
    });
}

void FrmMainMorv::openOnDesktop(const QString& path)
{
    if (!desktop_->open(path)) {
        interaction().showMessage(notPossibleTitle,
                                  notOpenedText.arg(QDir::toNativeSeparators(path)),
                                  MessageIcon::Information);
    }
}

void FrmMainMorv::mnuVerbindungClick()
{
    handle(verbindungProcedure, [this] {
        ConnectDialog dialog(interaction(), afterStoringText, this);
        dialog.setCheck([this](const QString& connectString) { return startCheck(connectString); });
        dialog.exec();
    });
}

void FrmMainMorv::mnuHandbuchClick()
{
    handle(handbuchProcedure, [this] {
        const QString manual = manualPath(programFolder_);
        if (manual.isEmpty()) {
            interaction().showMessage(notPossibleTitle,
                                      noManualText.arg(QString::fromLatin1(manualFileName),
                                                       QDir::toNativeSeparators(programFolder_)),
                                      MessageIcon::Information);
            return;
        }
        openOnDesktop(manual);
    });
}

void FrmMainMorv::mnuUeberClick()
{
    handle(ueberProcedure, [this] {
        interaction().showMessage(infoTitle,
                                  aboutText.arg(programVersion(), global_.connection().target(),
                                                settingsPlace(),
                                                QDir::toNativeSeparators(workFolder())),
                                  MessageIcon::Information);
    });
}

} // namespace morv
