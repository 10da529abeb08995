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
            if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return;
        }
        if (!file_.isOpen())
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
        file_.write(bytes);
        if (!flushesHeld_)
            file_.flush();
    } catch (...) {
        // The log is a by-product of the run; losing a line is better than ending it.
    }
}

void RunLog::holdFlushes(bool hold) noexcept
{
    flushesHeld_ = hold;
    if (!hold && file_.isOpen())
        file_.flush();
}

void RunLog::close() noexcept
{
    file_.close();
}

} // namespace morv
