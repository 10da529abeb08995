#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace morv {

class Clock;
class RunLog;

enum class RunKind { Conversion, TrialRun, Undo, UndoTrialRun };

// The exit status the batch converter gives a run that began and then completed (with bad lines
// set aside or none), failed or was stopped by the person; the summary gives the window's runs
// the same.
inline constexpr int completedExitStatus = 0;
inline constexpr int failedExitStatus = 2;
// Completed, with bad lines set aside (in a trial run: found).
inline constexpr int setAsideExitStatus = 4;
inline constexpr int stoppedExitStatus = 130;

// The record a run leaves of itself: a folder of its own under Berichte in the work folder,
// named by the run's start and kind ("Berichte/2027-01-03 07-15-02 Probelauf"), with its
// reports, its log lines (LOG.txt) and a summary a script can read (Zusammenfassung.json). No
// later run writes into that folder, and the program removes none. The summary is written when
// the run begins, saying that it has not ended, and again when it ends. Failures to write are
// ignored, as they are for the log: a run without its folder still has the copies in the work
// folder.
class RunRecord {
public:
    RunRecord(QString workFolder, const Clock& clock, RunLog& log);

    // A run is asked for: it starts now, and its log lines are kept for its folder.
    void prepare(RunKind kind, const QString& database);
    // The run begins: its folder is made and its log goes on there. False when no folder could
    // be made.
    bool open();
    // The summary of the run begun, that it has not ended: its kind, start, the program's
    // version and the database, with the facts given (its files, its company).
    void describe(const QJsonObject& facts);
    // The run has ended with the exit status: the summary with its counts. Nothing for a run
    // that never began.
    void end(int exitStatus, const QJsonObject& counts);
    // The run is over, or did not begin: its lines go to LOG.txt alone.
    void release();

    RunKind kind() const { return kind_; }
    bool isTrialRun() const { return kind_ == RunKind::TrialRun || kind_ == RunKind::UndoTrialRun; }
    // Whether the run asked for last has begun.
    bool hasBegun() const { return begun_; }
    // Its folder; empty before it began, or when it could not be made.
    const QString& folder() const { return folder_; }
    QString filePath(const char* name) const;
    // Where the folders of the runs stand.
    QString reportsFolder() const;
    // The first line of a copy in the work folder of one of the run's reports.
    QString copyNote() const;
    // "Berichte: FOLDER", as both front ends name it at the end, or that it could not be made;
    // empty for a run that did not begin.
    QString folderText() const;

    static QString kindName(RunKind kind);
    // "2027-01-03 07-15-02 Probelauf": no character a Windows file name refuses.
    static QString folderName(const QDateTime& start, RunKind kind);
    static constexpr const char* reportsFolderName = "Berichte";
    static constexpr const char* summaryFileName = "Zusammenfassung.json";
    static constexpr const char* logFileName = "LOG.txt";

private:
    QString makeFolder() const;
    void writeSummary() noexcept;

    QString workFolder_;
    const Clock& clock_;
    RunLog& log_;
    RunKind kind_ = RunKind::Conversion;
    QString database_;
    QDateTime start_;
    QString folder_;
    bool begun_ = false;
    QJsonObject summary_;
};

} // namespace morv
