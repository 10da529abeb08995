#include "RejectFile.h"

#include "ExportLine.h"
#include "RepeatedLines.h"

#include <QDir>

namespace morv {

RejectFile::RejectFile(const QString& folder)
    : file_(QDir(folder).filePath(QString::fromLatin1(fileName)))
{
}

void RejectFile::startRun() noexcept
{
    file_.close();
    file_.open(QIODevice::WriteOnly | QIODevice::Truncate);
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

void RejectFile::write(const QString& file, qint64 lineNumber, const QString& reason,
                       const QByteArray& rawLine) noexcept
{
    if (!file_.isOpen())
        return;
    QByteArray entry = encodeWindows1252(QDir::toNativeSeparators(file) + u'\t' +
                                         QString::number(lineNumber) + u'\t' + reason + u'\t');
    entry += rawLine;
    entry += "\r\n";
    file_.write(entry);
    file_.flush();
}

} // namespace morv
