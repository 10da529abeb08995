#include "MorvGlobal.h"

#include "Clock.h"
#include "ConnectName.h"
#include "ConnectSetting.h"
#include "ConnectSettingHints.h"
#include "ConnectString.h"
#include "ConnectionFactory.h"
#include "DatabaseThread.h"
#include "DbConnection.h"
#include "ErrorReporter.h"
#include "Failure.h"
#include "IdGenerator.h"
#include "OrbTables.h"
#include "RegistryReader.h"
#include "ReportError.h"
#include "UserInteraction.h"

#include <QDir>

namespace morv {

namespace {

const QString messageTitle = QStringLiteral("Achtung");
const QString missingSettingText =
    QStringLiteral("Der Connectstring für Orb konnte nicht aus der Registry ausgelesen werden, "
                   "Konvertierung nicht möglich...");
const QString startFailedText =
    QStringLiteral("Fehler beim initialisieren, Konvertierung nicht möglich !");
const QString mainProcedure = QStringLiteral("Main");
const QString okText = QStringLiteral("OK");

} // namespace

MorvGlobal::MorvGlobal(std::unique_ptr<UserInteraction> interaction, std::unique_ptr<Clock> clock,
                       QString workFolder)
    : interaction_(std::move(interaction)), clock_(std::move(clock)),
      workFolder_(std::move(workFolder))
{
}

MorvGlobal::~MorvGlobal()
{
    releaseComponents();
    // Closed where it was opened.
    onDatabaseThread([this] { connection_.reset(); });
    databaseThread_.reset();
}

void MorvGlobal::useDatabaseThread()
{
    if (!databaseThread_)
        databaseThread_ = std::make_unique<DatabaseThread>();
}

void MorvGlobal::onDatabaseThread(const std::function<void()>& work)
{
    if (databaseThread_)
        databaseThread_->call(work);
    else
        work();
}

bool MorvGlobal::main(const std::function<void()>& openWindow)
{
    return start(openWindow);
}

bool MorvGlobal::startUp()
{
    return start({});
}

bool MorvGlobal::start(const std::function<void()>& openWindow)
{
    settingChosen_ = false;
    try {
        // The reporter first, so that every later failure can be reported.
        errorReporter_ = std::make_unique<ErrorReporter>(*interaction_, *clock_);
        errorReporter_->setErrorFile(
            QDir(workFolder_).filePath(QString::fromLatin1(ErrorReporter::fileName)));
        connectionFactory_ = std::make_unique<ConnectionFactory>();
        idGenerator_ = std::make_unique<IdGenerator>();
        registryReader_ = std::make_unique<RegistryReader>();

        const QString connectString = registryReader_->readSetting(
            QString::fromLatin1(settingApplication), QString::fromLatin1(settingSection),
            QString::fromLatin1(settingKey), {});
        if (connectString.isEmpty()) {
            showStartUpMessage(missingSettingText);
            releaseComponents();
            return false;
        }
        // A password in the connect string never reaches a report.
        errorReporter_->setSecrets(ConnectString(connectString).secrets());

        connectionFactory_->setJournalModeKept(trialRun_);
        connectionFactory_->setOpenCheck(checkOrbDatabase);
        onDatabaseThread([&] {
            connection_ = connectionFactory_->openConnection(connectString, 0, 0, QString());
        });
        serverName_ = cutConnectName(connectString, QString::fromLatin1(serverKey));
        databaseName_ = cutConnectName(connectString, QString::fromLatin1(databaseKey));

        if (openWindow)
            openWindow();
        return true;
    } catch (const Failure& failure) {
        reportError(failure, QString::fromLatin1(moduleName), mainProcedure);
        showStartUpMessage(startFailedText);
        return false;
    }
}

QString MorvGlobal::startUpText(const QString& text) const
{
    if (!settingHintsInMessages_)
        return text;
    const QStringList hints = connectSettingHints(
        settingChoice_.isEmpty() ? QString()
                                 : QStringLiteral("Schaltfläche \"%1\"").arg(settingChoice_));
    return hints.isEmpty() ? text : text + QStringLiteral("\n\n") + hints.join(u'\n');
}

void MorvGlobal::showStartUpMessage(const QString& text)
{
    if (settingChoice_.isEmpty()) {
        interaction_->showMessage(messageTitle, startUpText(text), MessageIcon::Error);
        return;
    }
    settingChosen_ = interaction_->choose(messageTitle, startUpText(text), MessageIcon::Error,
                                          {okText, settingChoice_}, 0) == 1;
}

void MorvGlobal::reportError(const Failure& failure, const QString& module,
                             const QString& procedure)
{
    if (errorReporter_)
        morv::reportError(*errorReporter_, failure, module, procedure);
}

void MorvGlobal::releaseComponents()
{
    connectionFactory_.reset();
    idGenerator_.reset();
    registryReader_.reset();
    errorReporter_.reset();
}

} // namespace morv
