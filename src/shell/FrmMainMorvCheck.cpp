// Verbindung prüfen: the check of the database before a first run, from the window, for the
// stored connect string or for the one the connection's dialog holds. It runs on the database
// thread as a run does; its findings go into the log list and LOG.txt, and its summary with
// what stops a run into a box.
#include "FrmMainMorv.h"

#include "ConnectSettingHints.h"
#include "DatabaseCheck.h"
#include "MorvGlobal.h"
#include "UserInteraction.h"

namespace morv {

namespace {

const QString checkNotice = QStringLiteral("Prüfung der Verbindung – nichts wird geändert");
const QString checkTitle = QStringLiteral("Verbindung prüfen");
const QString noConnectStringText =
    QStringLiteral("Es ist kein Connectstring gespeichert: Einstellungen > Verbindung einrichten "
                   "… speichert ihn.");
const QString checkProcedure = QStringLiteral("mnuVerbindungPruefen_Click");

// The summary, then each finding that stops a run (with what to do), then the warnings.
QString checkBoxText(const CheckReport& report)
{
    QStringList text{report.summary()};
    for (const CheckFinding::Grade grade :
         {CheckFinding::Grade::Error, CheckFinding::Grade::Warning}) {
        QStringList found;
        for (const CheckFinding& finding : report.findings()) {
            if (finding.grade == grade)
                found << CheckReport::mark(grade) + QStringLiteral(": ") + finding.text;
        }
        if (!found.isEmpty())
            text << QString() << found;
    }
    text << QString()
         << QStringLiteral("Alle Befunde stehen im Protokoll des Fensters und in LOG.txt.");
    return text.join(u'\n');
}

} // namespace

void FrmMainMorv::mnuVerbindungPruefenClick()
{
    handle(checkProcedure, [this] {
        const QString connectString = storedConnectString();
        if (connectString.isEmpty()) {
            interaction().showMessage(checkTitle, noConnectStringText, MessageIcon::Information);
            return;
        }
        startCheck(connectString);
    });
}

bool FrmMainMorv::startCheck(const QString& connectString)
{
    // The company chosen, if any: the write test and the company's findings are for it.
    const CheckRequest request{connectString, listedCompany()};
    return startRun(checkNotice, record_.run(), [this, request] {
        auto report = std::make_shared<CheckReport>(checkDatabase(request, global_.clock()));
        QMetaObject::invokeMethod(
            this, [this, report] { showCheck(*report); }, Qt::QueuedConnection);
    });
}

void FrmMainMorv::showCheck(const CheckReport& report)
{
    handle(checkProcedure, [this, &report] {
        clearLog();
        for (const QString& line : report.lines())
            writeLog(line);
        interaction().showMessage(checkTitle, checkBoxText(report),
                                  report.ready() ? MessageIcon::Information : MessageIcon::Error);
    });
}

} // namespace morv
