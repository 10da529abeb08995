#include "StatementStops.h"

#include "Failure.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#endif

namespace morv {

namespace {

constexpr unsigned long holdPollMs = 5;
const QString holdFileThereText =
    QStringLiteral("Die Haltedatei %1 gibt es schon: sie wird weder geleert noch abgewartet");
const QString holdFileNotMadeText = QStringLiteral("Die Haltedatei %1 kann nicht angelegt werden");

[[noreturn]] void endAtOnce()
{
#ifdef Q_OS_WIN
    TerminateProcess(GetCurrentProcess(), 137);
#else
    std::raise(SIGKILL);
#endif
    std::_Exit(137);
}

} // namespace

std::unique_ptr<StatementStops> StatementStops::fromEnvironment()
{
#if MORV_STATEMENT_STOPS
    QList<Point> points = parse(qEnvironmentVariable("MORV_HOLD_AT"), Action::Hold);
    const bool holds = !points.isEmpty();
    points += parse(qEnvironmentVariable("MORV_KILL_AT"), Action::Kill);
    if (points.isEmpty())
        return nullptr;
    const QString holdFile = qEnvironmentVariable("MORV_HOLD_FILE");
    QStringList named;
    for (const char* variable : {"MORV_HOLD_AT", "MORV_HOLD_FILE", "MORV_KILL_AT"}) {
        if (qEnvironmentVariableIsSet(variable))
            named << QLatin1String(variable) + u'=' + qEnvironmentVariable(variable);
    }
    qWarning().noquote() << QStringLiteral("Haltepunkte aus der Umgebung: ") +
                                named.join(QStringLiteral(", "));
    if (holds && !holdFile.isEmpty() && QFileInfo::exists(holdFile))
        throw Failure(FailureNumber::Runtime, holdFileThereText.arg(holdFile));
    return std::make_unique<StatementStops>(std::move(points), holdFile);
#else
    return nullptr;
#endif
}

QList<StatementStops::Point> StatementStops::parse(const QString& points, Action action)
{
    QList<Point> parsed;
    for (const QString& written : points.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype colon = written.indexOf(u':');
        bool ok = false;
        Point point;
        point.nth = written.left(colon).trimmed().toLongLong(&ok);
        if (!ok || point.nth < 1)
            throw Failure(FailureNumber::Runtime,
                          QStringLiteral("Haltepunkt nicht lesbar: %1").arg(written));
        if (colon >= 0)
            point.text = written.mid(colon + 1);
        point.action = action;
        parsed.append(point);
    }
    return parsed;
}

StatementStops::StatementStops(QList<Point> points, QString holdFile)
    : points_(std::move(points)), holdFile_(std::move(holdFile))
{
}

void StatementStops::beforeStatement(const QString& sql)
{
    stopAt(sql, true);
}

void StatementStops::beforeHousekeeping(const QString& sql)
{
    stopAt(sql, false);
}

void StatementStops::stopAt(const QString& sql, bool counted)
{
    if (counted)
        ++statements_;
    QString plain;
    for (Point& point : points_) {
        if (point.text.isEmpty()) {
            if (!counted)
                continue;
            point.seen = statements_;
        } else {
            if (plain.isNull())
                plain = QString(sql).remove(u'[').remove(u']');
            if (!plain.contains(point.text))
                continue;
            ++point.seen;
        }
        if (point.seen != point.nth)
            continue;
        if (point.action == Action::Kill)
            endAtOnce();
        hold();
    }
}

void StatementStops::hold() const
{
    if (holdFile_.isEmpty())
        return;
    // Made anew: a file that is there is someone's, and it is not the sign of this hold.
    QFile held(holdFile_);
    if (!held.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        throw Failure(FailureNumber::Runtime,
                      (held.exists() ? holdFileThereText : holdFileNotMadeText).arg(holdFile_));
    }
    held.close();
    while (QFile::exists(holdFile_))
        QThread::msleep(holdPollMs);
}

} // namespace morv
