#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace morv {

// The batch converter's command line.
struct BatchOptions {
    enum class Action {
        Convert,
        Undo,
        Help,
        Version,
        StoreConnectString,
        ShowConnection,
        CreateDatabase,
        ListCompanies,
        Check,
        Invalid
    };
    Action action = Action::Convert;
    QString company;
    QString addresses;
    QString vehicles;
    QString workDir;
    bool dryRun = false; // a trial run: everything done, nothing stored
    // Bad lines are set aside and the run goes on; more than maxSetAside end it.
    bool setAside = false;
    std::optional<qint64> maxSetAside;
    // The export files are Windows-1252 even where they read as UTF-8.
    bool takeAsWindows1252 = false;
    QString error;          // for Invalid
    bool usageShown = true; // after the error: false where the error line says it all
    QString helpText;
    // The company as a number, where one is given; Undo and CreateDatabase always have one.
    std::optional<qint32> companyId;
    // For CreateDatabase: the new file, and the company's description (null: not given).
    QString databaseFile;
    QString companyName;

    static BatchOptions parse(const QStringList& arguments);
};

} // namespace morv
