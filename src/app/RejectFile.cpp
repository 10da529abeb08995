#include "RejectFile.h"

#include "BadLines.h"
#include "ExportLine.h"
#include "RepeatedLines.h"

#include <QDir>

namespace morv {

RejectFile::RejectFile(const QString& workFolder)
    : copy_(QDir(workFolder).filePath(QString::fromLatin1(fileName)))
{
}

void RejectFile::startRun(const QString& runFolder, const QString& copyNote) noexcept
{
    try {
        own_.close();
        own_.setFileName(runFolder.isEmpty()
                             ? QString()
                             : QDir(runFolder).filePath(QString::fromLatin1(fileName)));
        if (!runFolder.isEmpty())
            own_.open(QIODevice::WriteOnly | QIODevice::Truncate);
        copy_.close();
        if (copy_.open(QIODevice::WriteOnly | QIODevice::Truncate))
            copy_.write(encodeWindows1252(copyNote) + "\r\n");
    } catch (...) {
        // A by-product of the run, as the log is.
    }
}

void RejectFile::sync() noexcept
{
    syncToDisk(own_);
    syncToDisk(copy_);
}

void RejectFile::close() noexcept
{
    own_.close();
    copy_.close();
}

QString RejectFile::reasonText(SkipReason reason)
{
    switch (reason) {
    case SkipReason::KeyNotNumeric:
        return QStringLiteral("Schlüssel ist keine Zahl");
    case SkipReason::VehicleFieldCount:
        return QStringLiteral("Zeile hat nicht genau 6 Felder");
    case SkipReason::VehicleLineTooLong:
        return QStringLiteral("Zeile ist länger als 16 MB");
    }
    return QString();
}

void RejectFile::add(const QString& file, qint64 lineNumber, SkipReason reason,
                     const QByteArray& rawLine) noexcept
{
    write(file, lineNumber, reasonText(reason), rawLine);
}

void RejectFile::addRepeated(const LineResult& line, const QByteArray& rawLine) noexcept
{
    try {
        write(line.file, line.lineNumber, repeatedLineText(line), rawLine);
    } catch (...) {
        // A by-product of the run, as the log is.
    }
}

QString RejectFile::setAsideText(const LineResult& line)
{
    return BadLines::setAsideWord() + QStringLiteral(": ") + line.reason;
}

void RejectFile::addSetAside(const LineResult& line, const QByteArray& rawLine) noexcept
{
    try {
        write(line.file, line.lineNumber, setAsideText(line), rawLine);
    } catch (...) {
        // A by-product of the run, as the log is.
    }
}

void RejectFile::write(const QString& file, qint64 lineNumber, const QString& reason,
                       const QByteArray& rawLine) noexcept
{
    if (!own_.isOpen() && !copy_.isOpen())
        return;
    QByteArray entry = encodeWindows1252(QDir::toNativeSeparators(file) + u'\t' +
                                         QString::number(lineNumber) + u'\t' + reason + u'\t');
    entry += rawLine;
    entry += "\r\n";
    for (QFile* target : {&own_, &copy_}) {
        if (target->isOpen()) {
            target->write(entry);
            target->flush();
        }
    }
}

} // namespace morv
