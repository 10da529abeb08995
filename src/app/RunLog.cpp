#include "RunLog.h"

#include "Clock.h"
#include "ExportLine.h"

#include <QDir>

namespace morv {

namespace {
const QString stampFormat = QStringLiteral("dd.MM.yyyy HH:mm:ss");
const QString stampSeparator = QStringLiteral(" > ");
} // namespace

RunLog::RunLog(const QString& folder, const Clock& clock)
    : file_(QDir(folder).filePath(QString::fromLatin1(fileName))), clock_(clock)
{
}

void RunLog::write(const QString& text) noexcept
{
    write(&text, 1);
}

void RunLog::write(const QStringList& lines) noexcept
{
    write(lines.constData(), lines.size());
}

void RunLog::write(const QString* lines, qsizetype count) noexcept
{
    try {
        if (!opened_) {
            opened_ = true;
            file_.open(QIODevice::WriteOnly | QIODevice::Truncate);
        }
        if (!file_.isOpen() && !runFile_.isOpen() && !keeping_)
            return;
        // Most lines of a run fall into the second of the line before.
        const QDateTime now = clock_.now();
        const qint64 second = now.toSecsSinceEpoch();
        if (stamp_.isEmpty() || second != stampSecond_ || now.timeSpec() != stampSpec_) {
            stamp_ = now.toString(stampFormat) + stampSeparator;
            stampSecond_ = second;
            stampSpec_ = now.timeSpec();
        }
        QByteArray bytes;
        qsizetype size = 0;
        for (qsizetype i = 0; i < count; ++i)
            size += stamp_.size() + lines[i].size() + 2;
        bytes.reserve(size);
        for (qsizetype i = 0; i < count; ++i) {
            appendWindows1252(bytes, stamp_);
            appendWindows1252(bytes, lines[i]);
            bytes += "\r\n";
        }
        if (file_.isOpen())
            file_.write(bytes);
        if (runFile_.isOpen())
            runFile_.write(bytes);
        else if (keeping_)
            keptForRun_ += bytes;
        if (!flushesHeld_)
            flushAll();
    } catch (...) {
        // The log is a by-product of the run; losing a line is better than ending it.
    }
}

void RunLog::flushAll() noexcept
{
    if (file_.isOpen())
        file_.flush();
    if (runFile_.isOpen())
        runFile_.flush();
}

void RunLog::holdFlushes(bool hold) noexcept
{
    flushesHeld_ = hold;
    if (!hold)
        flushAll();
}

void RunLog::close() noexcept
{
    endRunLog();
    file_.close();
}

void RunLog::keepForRun() noexcept
{
    endRunLog();
    keeping_ = true;
}

void RunLog::beginRunLog(const QString& path) noexcept
{
    try {
        runFile_.close();
        runFile_.setFileName(path);
        if (runFile_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            runFile_.write(keptForRun_);
            runFile_.flush();
        }
    } catch (...) {
        // The run's own log is a by-product as LOG.txt is.
    }
    keptForRun_.clear();
    keeping_ = false;
}

void RunLog::endRunLog() noexcept
{
    runFile_.close();
    keptForRun_.clear();
    keeping_ = false;
}

} // namespace morv
