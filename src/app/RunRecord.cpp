#include "RunRecord.h"

#include "Clock.h"
#include "ReportError.h"
#include "RunLog.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

namespace morv {

namespace {

const QString folderTimeFormat = QStringLiteral("yyyy-MM-dd HH-mm-ss");
const QString copyText = QStringLiteral("Kopie aus dem letzten Lauf, %1. Der nächste Lauf ersetzt "
                                        "diese Datei, die Berichte jedes Laufs bleiben in %2.");
const QString copyWithoutFolderText =
    QStringLiteral("Bericht des letzten Laufs (%1 vom %2), sein Ordner in %3 konnte nicht angelegt "
                   "werden. Der nächste Lauf ersetzt diese Datei.");
const QString notEndedText = QStringLiteral("nicht beendet");
const QString endedText = QStringLiteral("beendet");
// Two runs that begin in the same second take the next free name; so many are never meant.
constexpr int mostRunsInOneSecond = 1000;

// With its offset from UTC, as ISO 8601 has it: a script reads it the same in any time zone.
QString isoTime(const QDateTime& time)
{
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate);
}

} // namespace

RunRecord::RunRecord(QString workFolder, const Clock& clock, RunLog& log)
    : workFolder_(std::move(workFolder)), clock_(clock), log_(log)
{
}

QString RunRecord::kindName(RunKind kind)
{
    switch (kind) {
    case RunKind::Conversion:
        return QStringLiteral("Konvertierung");
    case RunKind::TrialRun:
        return QStringLiteral("Probelauf");
    case RunKind::Undo:
        return QStringLiteral("Rücknahme");
    case RunKind::UndoTrialRun:
        return QStringLiteral("Rücknahme-Probelauf");
    }
    return QString();
}

QString RunRecord::folderName(const QDateTime& start, RunKind kind)
{
    return start.toString(folderTimeFormat) + u' ' + kindName(kind);
}

void RunRecord::prepare(RunKind kind, const QString& database)
{
    kind_ = kind;
    database_ = database;
    start_ = clock_.now();
    folder_.clear();
    begun_ = false;
    summary_ = QJsonObject();
    log_.keepForRun();
}

QString RunRecord::makeFolder() const
{
    const QDir work(workFolder_);
    const QString reportsName = QString::fromLatin1(reportsFolderName);
    if (!work.mkpath(reportsName))
        return QString();
    const QDir reports(work.filePath(reportsName));
    const QString name = folderName(start_, kind_);
    for (int n = 1; n <= mostRunsInOneSecond; ++n) {
        const QString candidate = n == 1 ? name : name + QStringLiteral(" (%1)").arg(n);
        // Made here or taken by another run: never the folder of another.
        if (reports.mkdir(candidate))
            return reports.filePath(candidate);
        if (!QFileInfo::exists(reports.filePath(candidate)))
            return QString();
    }
    return QString();
}

bool RunRecord::open()
{
    begun_ = true;
    folder_ = makeFolder();
    if (folder_.isEmpty())
        log_.endRunLog();
    else
        log_.beginRunLog(filePath(logFileName));
    return !folder_.isEmpty();
}

void RunRecord::describe(const QJsonObject& facts)
{
    summary_ = QJsonObject{
        {QStringLiteral("kind"), kindName(kind_)},
        {QStringLiteral("trialRun"), isTrialRun()},
        {QStringLiteral("state"), notEndedText},
        {QStringLiteral("ended"), false},
        {QStringLiteral("start"), isoTime(start_)},
        {QStringLiteral("end"), QJsonValue::Null},
        {QStringLiteral("exitStatus"), QJsonValue::Null},
        {QStringLiteral("programVersion"), programVersion()},
        {QStringLiteral("database"), database_},
        {QStringLiteral("folder"), QDir::toNativeSeparators(folder_)},
    };
    for (auto fact = facts.begin(); fact != facts.end(); ++fact)
        summary_.insert(fact.key(), fact.value());
    writeSummary();
}

void RunRecord::end(int exitStatus, const QJsonObject& counts)
{
    // A failure before the run began: nothing of it to keep.
    if (!begun_) {
        release();
        return;
    }
    summary_.insert(QStringLiteral("state"), endedText);
    summary_.insert(QStringLiteral("ended"), true);
    summary_.insert(QStringLiteral("end"), isoTime(clock_.now()));
    summary_.insert(QStringLiteral("exitStatus"), exitStatus);
    for (auto count = counts.begin(); count != counts.end(); ++count)
        summary_.insert(count.key(), count.value());
    writeSummary();
    release();
}

void RunRecord::release()
{
    log_.endRunLog();
}

QString RunRecord::filePath(const char* name) const
{
    return folder_.isEmpty() ? QString() : QDir(folder_).filePath(QString::fromLatin1(name));
}

QString RunRecord::reportsFolder() const
{
    return QDir(workFolder_).filePath(QString::fromLatin1(reportsFolderName));
}

QString RunRecord::folderText() const
{
    if (!begun_)
        return QString();
    if (folder_.isEmpty())
        return QStringLiteral("Berichte: in %1 konnte kein Ordner für diesen Lauf angelegt werden")
            .arg(QDir::toNativeSeparators(reportsFolder()));
    return QStringLiteral("Berichte: ") + QDir::toNativeSeparators(folder_);
}

QString RunRecord::copyNote() const
{
    const QString reports = QString::fromLatin1(reportsFolderName);
    if (folder_.isEmpty()) {
        return copyWithoutFolderText.arg(
            kindName(kind_), start_.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), reports);
    }
    return copyText.arg(QDir::toNativeSeparators(QDir(workFolder_).relativeFilePath(folder_)),
                        reports);
}

void RunRecord::writeSummary() noexcept
{
    if (folder_.isEmpty())
        return;
    try {
        // Whole or not at all: a script never reads half a summary.
        QSaveFile file(filePath(summaryFileName));
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(QJsonDocument(summary_).toJson(QJsonDocument::Indented));
        file.commit();
    } catch (...) {
        // The summary is a by-product of the run, as the log is.
    }
}

} // namespace morv
