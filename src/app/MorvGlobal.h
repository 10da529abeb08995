#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace morv {

class Clock;
class ConnectionFactory;
class DatabaseThread;
class DbConnection;
class ErrorReporter;
class Failure;
class IdGenerator;
class RegistryReader;
class UserInteraction;

// The start-up module: owns the program-wide objects for the life of the process and runs
// the start-up. It knows no window: the front end that has one hands over how to open it.
class MorvGlobal {
public:
    MorvGlobal(std::unique_ptr<UserInteraction> interaction, std::unique_ptr<Clock> clock,
               QString workFolder);
    ~MorvGlobal();
    MorvGlobal(const MorvGlobal&) = delete;
    MorvGlobal& operator=(const MorvGlobal&) = delete;

    // Main: components, connect string, connection, names, then openWindow, whose failure is
    // a start-up failure as well. False when the program is to end; the user has been told why.
    bool main(const std::function<void()>& openWindow);
    // Main up to the cut names, without a window, for a front end of its own.
    bool startUp();
    // Set before start-up for a trial run: the connection then leaves the database file as
    // it finds it.
    void setTrialRun(bool trial) { trialRun_ = trial; }
    // For a front end without a place of its own to say more: what is wrong with the connect
    // setting follows the text of the start-up message.
    void setSettingHintsInMessages(bool shown) { settingHintsInMessages_ = shown; }
    // For a front end that sets the connection up itself: the message of a start-up that found
    // no setting, or could not start on it, has a button of this text beside OK, which the
    // hints name as the way to store it.
    void setSettingChoice(const QString& choice) { settingChoice_ = choice; }
    // Whether the person pressed that button in the last start-up's message.
    bool settingChosen() const { return settingChosen_; }

    // Gives the connection a thread of its own, from start-up to the end of the program, so
    // that a window's thread stays free while a run works. Called before main(); without it
    // the connection lives on the caller's thread.
    void useDatabaseThread();
    // Null unless useDatabaseThread() was called.
    DatabaseThread* databaseThread() const { return databaseThread_.get(); }
    // Runs work on the connection's thread and waits for it; what it throws is thrown here.
    void onDatabaseThread(const std::function<void()>& work);

    // ReportError. Without an ErrorReporter (after shutdown) there is no one to tell.
    void reportError(const Failure& failure, const QString& module, const QString& procedure);
    // Releases ConnectionFactory, IdGenerator, RegistryReader and ErrorReporter, in this
    // order. The connection stays until the process ends.
    void releaseComponents();

    DbConnection& connection() const { return *connection_; }
    IdGenerator& idGenerator() const { return *idGenerator_; }
    ErrorReporter* errorReporter() const { return errorReporter_.get(); }
    const Clock& clock() const { return *clock_; }
    UserInteraction& interaction() const { return *interaction_; }
    const QString& workFolder() const { return workFolder_; }

    const QString& serverName() const { return serverName_; }
    const QString& databaseName() const { return databaseName_; }
    qint32 selectedCompanyId() const { return selectedCompanyId_; }
    void setSelectedCompanyId(qint32 id) { selectedCompanyId_ = id; }

    static constexpr const char* moduleName = "MorvGlobal";

private:
    bool start(const std::function<void()>& openWindow);
    // A start-up message, the hints after its own text where they are to be shown.
    QString startUpText(const QString& text) const;
    void showStartUpMessage(const QString& text);

    std::unique_ptr<UserInteraction> interaction_;
    std::unique_ptr<Clock> clock_;
    QString workFolder_;

    std::unique_ptr<ErrorReporter> errorReporter_;
    std::unique_ptr<ConnectionFactory> connectionFactory_;
    std::unique_ptr<IdGenerator> idGenerator_;
    std::unique_ptr<RegistryReader> registryReader_;
    std::unique_ptr<DatabaseThread> databaseThread_;
    std::unique_ptr<DbConnection> connection_;

    QString serverName_;
    QString databaseName_;
    qint32 selectedCompanyId_ = 0;
    bool trialRun_ = false;
    bool settingHintsInMessages_ = false;
    QString settingChoice_;
    bool settingChosen_ = false;
};

} // namespace morv
