#include "InputCheck.h"

#include "ExportLine.h"
#include "Failure.h"
#include "LineReader.h"
#include "UserInteraction.h"

#include <QFileInfo>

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

qint32 companyId(const QString& value)
{
    const std::optional<qint32> id = convertKey(value);
    if (!id)
        throw Failure(FailureNumber::Runtime,
                      QStringLiteral("Mandant \"%1\" ist keine ganze Zahl").arg(value));
    return *id;
}

// The bytes up to the first CR, as the file holds them, read as the run reads them: a first
// line longer than the run accepts is refused before it is read whole, so a file without a
// line end cannot fill the memory. The file is closed on every way out, a failure included.
QByteArray readFirstLine(const QString& path)
{
    LineReader reader(path);
    QByteArray line;
    if (!reader.readLine(line))
        throw Failure(pastEndOfFileNumber, QStringLiteral("Datei \"%1\" ist leer").arg(path));
    return line;
}

bool hasSeparators(const QString& path, int expected)
{
    return countSeparators(readFirstLine(path)) == expected;
}

} // namespace

bool isPlainFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.isHidden())
        return false;
#ifdef Q_OS_WIN
    const DWORD attributes = GetFileAttributesW(reinterpret_cast<LPCWSTR>(path.utf16()));
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_SYSTEM))
        return false;
#endif
    return true;
}

bool checkInput(const InputValues& input, qint32& selectedCompanyId, UserInteraction& interaction,
                const ReportErrorFunction& reportError)
{
    try {
        // Every item is looked at, so one message covers whatever is missing.
        bool valid = true;
        if (!input.companyValue.isEmpty())
            selectedCompanyId = companyId(input.companyValue);
        else
            valid = false;
        if (input.addressPath.isEmpty())
            valid = false;
        if (input.vehiclePath.isEmpty())
            valid = false;
        if (!isPlainFile(input.addressPath))
            valid = false;
        if (!isPlainFile(input.vehiclePath))
            valid = false;
        if (!valid) {
            interaction.showMessage(missingTitle, missingText, MessageIcon::Information);
            return false;
        }

        if (!hasSeparators(input.addressPath, addressSeparators)) {
            interaction.showMessage(formatTitle, addressFormatText, MessageIcon::Information);
            return false;
        }
        if (!hasSeparators(input.vehiclePath, vehicleSeparators)) {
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
