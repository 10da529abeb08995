#include "InputCheck.h"

#include "ExportLine.h"
#include "Failure.h"
#include "LinePlace.h"
#include "LineReader.h"
#include "UserInteraction.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace morv {

namespace {

const QString missingTitle = QStringLiteral("Info");
const QString missingText = QStringLiteral("Fehlende oder falsche Angaben, bitte prüfen !");
const QString formatTitle = QStringLiteral("Nicht möglich");
const QString addressFormatText = QStringLiteral("Falsches Dateiformat von DebiAddr !");
const QString vehicleFormatText = QStringLiteral("Falsches Dateiformat von DebiFzg !");

constexpr int pastEndOfFileNumber = 62; // the runtime's number for reading past the end

// quote-comma-quote between the 15 fields of DebiAddr and the 6 of DebiFzg
constexpr int addressSeparators = addressFieldCount - 1;
constexpr int vehicleSeparators = vehicleFieldCount - 1;
constexpr const char* addressKind = "DebiAddr";
constexpr const char* vehicleKind = "DebiFzg";

// A finding for the front end that wants to say why; the window has no use for them.
void note(QStringList* findings, const QString& text)
{
    if (findings)
        findings->append(text);
}

QString fileItem(const char* kind, const QString& path)
{
    return QString::fromLatin1(kind) + u' ' + QDir::toNativeSeparators(path) + QStringLiteral(": ");
}

qint32 companyId(const QString& value, QStringList* findings)
{
    const std::optional<qint32> id = convertKey(value);
    if (!id) {
        const QString text = QStringLiteral("Mandant \"%1\" ist keine ganze Zahl").arg(value);
        note(findings, text);
        throw Failure(FailureNumber::Runtime, text);
    }
    return *id;
}

// The bytes up to the first CR, as the file holds them, read as the run reads them: a first
// line longer than the run accepts is refused before it is read whole, so a file without a
// line end cannot fill the memory. The file is closed on every way out, a failure included.
QByteArray readFirstLine(const QString& path, const char* kind, QStringList* findings)
{
    std::optional<LineReader> reader;
    try {
        reader.emplace(path);
    } catch (const Failure&) {
        note(findings, fileItem(kind, path) + QStringLiteral("kann nicht gelesen werden"));
        throw;
    }
    QByteArray line;
    bool read = false;
    try {
        read = reader->readLine(line);
    } catch (const Failure&) {
        note(findings, fileItem(kind, path) + QStringLiteral("Zeile 1 ist zu lang"));
        throw;
    }
    if (!read) {
        note(findings, fileItem(kind, path) + QStringLiteral("Datei ist leer"));
        throw Failure(pastEndOfFileNumber, QStringLiteral("Datei \"%1\" ist leer").arg(path));
    }
    return line;
}

bool hasSeparators(const QString& path, const char* kind, int expected, QStringList* findings)
{
    const QByteArray line = readFirstLine(path, kind, findings);
    int count = 0;
    try {
        count = countSeparators(line);
    } catch (const Failure& failure) {
        note(findings, fileItem(kind, path) + QStringLiteral("Zeile 1 ist zu lang"));
        throw LinePlace{path, 1}.describe(failure);
    }
    if (count == expected)
        return true;
    const QString found =
        line.isEmpty() ? QStringLiteral("Zeile 1 ist leer")
        : count == 0
            ? QStringLiteral("Zeile 1 hat nur ein Feld statt %1").arg(expected + 1)
            : QStringLiteral("Zeile 1 hat %1 Felder statt %2").arg(count + 1).arg(expected + 1);
    note(findings, fileItem(kind, path) + found);
    return false;
}

} // namespace

QString notAPlainFile(const QString& path)
{
    if (path.isEmpty())
        return QStringLiteral("kein Pfad angegeben");
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("Datei nicht gefunden");
    if (info.isDir())
        return QStringLiteral("ist ein Ordner, keine Datei");
    if (!info.isFile())
        return QStringLiteral("ist keine gewöhnliche Datei");
    if (info.isHidden())
        return QStringLiteral("Datei ist versteckt");
#ifdef Q_OS_WIN
    const DWORD attributes = GetFileAttributesW(reinterpret_cast<LPCWSTR>(path.utf16()));
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_SYSTEM))
        return QStringLiteral("ist eine Systemdatei");
#endif
    return QString();
}

bool isPlainFile(const QString& path)
{
    return notAPlainFile(path).isEmpty();
}

bool checkInput(const InputValues& input, qint32& selectedCompanyId, UserInteraction& interaction,
                const ReportErrorFunction& reportError, QStringList* findings)
{
    try {
        // Every item is looked at, so one message covers whatever is missing.
        bool valid = true;
        if (!input.companyValue.isEmpty()) {
            selectedCompanyId = companyId(input.companyValue, findings);
        } else {
            valid = false;
            note(findings, QStringLiteral("Mandant: keiner angegeben"));
        }
        const auto checkFile = [&](const QString& path, const char* kind) {
            const QString problem = notAPlainFile(path);
            if (problem.isEmpty())
                return;
            valid = false;
            note(findings, path.isEmpty()
                               ? QString::fromLatin1(kind) + QStringLiteral(": ") + problem
                               : fileItem(kind, path) + problem);
        };
        checkFile(input.addressPath, addressKind);
        checkFile(input.vehiclePath, vehicleKind);
        if (!valid) {
            interaction.showMessage(missingTitle, missingText, MessageIcon::Information);
            return false;
        }

        if (!hasSeparators(input.addressPath, addressKind, addressSeparators, findings)) {
            interaction.showMessage(formatTitle, addressFormatText, MessageIcon::Information);
            return false;
        }
        if (!hasSeparators(input.vehiclePath, vehicleKind, vehicleSeparators, findings)) {
            interaction.showMessage(formatTitle, vehicleFormatText, MessageIcon::Information);
            return false;
        }
        return true;
    } catch (const Failure& failure) {
        reportError(failure, QString::fromLatin1(inputCheckModule),
                    QString::fromLatin1(inputCheckProcedure));
        return false;
    }
}

} // namespace morv
