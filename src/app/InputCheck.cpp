#include "InputCheck.h"

#include "ExportFileScan.h"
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
const QString warningTitle = QStringLiteral("Achtung");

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

// Whether a file without a line may go to the run: a workshop's customers may have no
// vehicles, but an export without addresses is no export.
enum class EmptyFile { Refused, Taken };

// The bytes up to the first CR, as the file holds them, read as the run reads them: a first
// line longer than the run accepts is refused before it is read whole, so a file without a
// line end cannot fill the memory. Nothing for an empty file that may be empty. The file is
// closed on every way out, a failure included.
std::optional<QByteArray> readFirstLine(const QString& path, const char* kind,
                                        QStringList* findings, EmptyFile empty)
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
    if (!read && empty == EmptyFile::Taken)
        return std::nullopt;
    if (!read) {
        note(findings, fileItem(kind, path) + QStringLiteral("Datei ist leer"));
        throw Failure(pastEndOfFileNumber, QStringLiteral("Datei \"%1\" ist leer").arg(path));
    }
    return line;
}

// A Unicode file begins with the mark of its encoding, which the old system never wrote: the
// encoding's name, or an empty text.
QString byteOrderMark(const QByteArray& line)
{
    if (line.startsWith("\xEF\xBB\xBF"))
        return QStringLiteral("UTF-8");
    if (line.startsWith("\xFF\xFE") || line.startsWith("\xFE\xFF"))
        return QStringLiteral("UTF-16");
    return QString();
}

// What to do with a file saved in a Unicode encoding.
QString unicodeAdvice(const QString& encoding)
{
    return QStringLiteral("Bitte die Exportdatei unverändert aus dem alten System nehmen oder in "
                          "den Windows-Zeichensatz (Windows-1252, \"ANSI\") umwandeln, ") +
           windowsCharsetAdvice(encoding);
}

// Line ends of LF alone, where the old system ends each line with CR: line 1 is then read as
// the whole file. Told for certain by a whole record of the file's kind standing before the
// first LF, closed by its quote; a field of the old system holds no such thing.
bool endsLinesWithLineFeed(const QByteArray& line, int expected)
{
    const qsizetype lf = line.indexOf('\n');
    if (lf <= 0 || line.at(lf - 1) != '"')
        return false;
    try {
        return countSeparators(line.left(lf)) == expected;
    } catch (const Failure&) {
        return false;
    }
}

// Where a wrong field count has a plain cause, what it most likely is: fields separated by
// semicolons, as a spreadsheet saves them, or the line of the other file.
QString fieldCountHint(const QByteArray& line, int count, int expected)
{
    const bool semicolons = line.contains("\";\"") || line.count(';') >= expected;
    if (semicolons) {
        return QStringLiteral(": die Felder sind mit Semikolon getrennt, wohl aus einer "
                              "Tabellenkalkulation gespeichert; das alte System schreibt jedes "
                              "Feld in Anführungszeichen, mit Komma getrennt. Bitte die "
                              "Exportdatei unverändert aus dem alten System nehmen.");
    }
    const int other = expected == addressSeparators ? vehicleSeparators : addressSeparators;
    if (count != other)
        return QString();
    return QStringLiteral(", so viele wie eine Zeile von %1: DebiAddr und DebiFzg vertauscht?")
        .arg(QString::fromLatin1(expected == addressSeparators ? vehicleKind : addressKind));
}

// The first line, as the check has always read it: its separators, and the marks of a file
// that is not the old system's.
bool firstLineFits(const QByteArray& line, const QString& path, const char* kind, int expected,
                   QStringList* findings)
{
    bool fits = true;
    if (const QString encoding = byteOrderMark(line); !encoding.isEmpty()) {
        note(findings, fileItem(kind, path) +
                           QStringLiteral("Die Datei ist als %1 mit Byte-Order-Mark gespeichert, "
                                          "das alte System schreibt den DOS-/Windows-Zeichensatz. ")
                               .arg(encoding) +
                           unicodeAdvice(encoding));
        fits = false;
    }
    if (endsLinesWithLineFeed(line, expected)) {
        note(findings,
             fileItem(kind, path) +
                 QStringLiteral("Zeilenenden nur LF (wie unter Linux oder macOS gespeichert); "
                                "das alte System beendet jede Zeile mit CR oder CR LF, so wird "
                                "die ganze Datei als Zeile 1 gelesen. Bitte die Exportdatei "
                                "unverändert aus dem alten System nehmen oder die Zeilenenden "
                                "in CR LF umwandeln, ") +
                 lineEndAdvice(path));
        return false;
    }
    int count = 0;
    try {
        count = countSeparators(line);
    } catch (const Failure& failure) {
        note(findings, fileItem(kind, path) + QStringLiteral("Zeile 1 ist zu lang"));
        throw LinePlace{path, 1}.describe(failure);
    }
    if (count == expected)
        return fits;
    const QString found =
        line.isEmpty() ? QStringLiteral("Zeile 1 ist leer")
        : count == 0
            ? QStringLiteral("Zeile 1 hat nur ein Feld statt %1").arg(expected + 1)
            : QStringLiteral("Zeile 1 hat %1 Felder statt %2").arg(count + 1).arg(expected + 1);
    note(findings, fileItem(kind, path) + found + fieldCountHint(line, count, expected));
    return false;
}

QString byteText(unsigned char byte)
{
    return QStringLiteral("0x") + QString::number(byte, 16).toUpper();
}

// The whole file: UTF-8 is refused, unless the person takes it as Windows-1252; German letters
// in both the DOS and the Windows form are told of in a file the check takes, since the fix-up
// may have made one of them of another character.
bool bytesFit(const QString& path, const char* kind, const QByteArray& firstLine, bool lineFits,
              bool takeAsWindows1252, InputFindings* findings)
{
    const ExportFileScan scan = scanExportFile(path);
    // A mark of its own has been told already.
    const bool utf8 = scan.isUtf8() && byteOrderMark(firstLine).isEmpty();
    if (utf8 && !takeAsWindows1252) {
        note(findings ? &findings->reasons : nullptr,
             fileItem(kind, path) +
                 QStringLiteral("Die Datei ist als UTF-8 gespeichert (zuerst in Zeile %1: "
                                "\"%2\"), das alte System schreibt den DOS-/Windows-"
                                "Zeichensatz; so würden Umlaute verfälscht gespeichert. ")
                     .arg(scan.utf8Line)
                     .arg(scan.utf8Character) +
                 unicodeAdvice(QStringLiteral("UTF-8")));
        if (findings)
            findings->refusedAsUtf8 = true;
        return false;
    }
    if (utf8 && lineFits && findings) {
        findings->warnings.append(
            fileItem(kind, path) +
            QStringLiteral("Die Datei sieht wie UTF-8 aus (zuerst in Zeile %1: \"%2\"), wird "
                           "aber wie verlangt als Windows-1252 gelesen; dort ist es \"%3\".")
                .arg(scan.utf8Line)
                .arg(scan.utf8Character,
                     decodeWindows1252(fixUpCodePage(scan.utf8Character.toUtf8()))));
    }
    if (lineFits && !scan.isUtf8() && scan.mixesLetterForms() && findings) {
        const QByteArray byte(1, char(scan.fixedUpByte));
        findings->warnings.append(
            fileItem(kind, path) +
            QStringLiteral("Zeile %1 enthält das Byte %2, das wie im DOS-Zeichensatz als \"%3\" "
                           "gelesen wird; die Datei schreibt Umlaute aber auch im "
                           "Windows-Zeichensatz (zuerst in Zeile %4), in dem %2 \"%5\" ist. "
                           "Bitte prüfen, ob die Zeichen richtig übernommen werden.")
                .arg(scan.fixedUpByteLine)
                .arg(byteText(scan.fixedUpByte))
                .arg(decodeWindows1252(fixUpCodePage(byte)))
                .arg(scan.windowsLetterLine)
                .arg(decodeWindows1252(byte)));
    }
    return true;
}

// One export file: its first line, then all of its bytes. When the first line does not fit,
// what the bytes tell is added to the reasons, so that one message says all.
bool fileFits(const QString& path, const char* kind, int expected, bool takeAsWindows1252,
              InputFindings* findings, EmptyFile empty = EmptyFile::Refused)
{
    QStringList* reasons = findings ? &findings->reasons : nullptr;
    const std::optional<QByteArray> line = readFirstLine(path, kind, reasons, empty);
    if (!line)
        return true;
    const bool lineFits = firstLineFits(*line, path, kind, expected, reasons);
    return bytesFit(path, kind, *line, lineFits, takeAsWindows1252, findings) && lineFits;
}

} // namespace

// A person on Windows has neither unix2dos nor iconv, but Windows PowerShell and Notepad. The
// PowerShell line reads and writes the file as Latin-1, which maps every byte to itself: only
// the line ends change, the DOS bytes stay as they are.
QString lineEndAdvice(const QString& path)
{
#ifdef Q_OS_WIN
    QString file = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    file.replace(u'\'', QStringLiteral("''"));
    return QStringLiteral("z. B. in der Eingabeaufforderung mit: powershell -NoProfile -Command "
                          "\"$e = [Text.Encoding]::GetEncoding(28591); $f = '%1'; "
                          "[IO.File]::WriteAllText($f, ([IO.File]::ReadAllText($f, $e) -replace "
                          "'\\r?\\n', ([string][char]13 + [char]10)), $e)\"")
        .arg(file);
#else
    Q_UNUSED(path)
    return QStringLiteral("z. B. mit unix2dos.");
#endif
}

QString windowsCharsetAdvice(const QString& encoding)
{
#ifdef Q_OS_WIN
    Q_UNUSED(encoding)
    return QStringLiteral("z. B. im Editor (Notepad) mit \"Datei > Speichern unter …\", "
                          "Codierung: ANSI.");
#else
    return QStringLiteral("z. B. mit iconv -f %1 -t WINDOWS-1252.").arg(encoding);
#endif
}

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
                const ReportErrorFunction& reportError, InputFindings* found, ReasonsShown shown)
{
    InputFindings own;
    InputFindings* findings = found ? found : &own;
    QStringList* reasons = &findings->reasons;
    // The check's own text first; in the window what it found follows.
    const auto refuse = [&](const QString& title, const QString& text) {
        const QString message = shown == ReasonsShown::InMessage && !reasons->isEmpty()
                                    ? text + QStringLiteral("\n\n") + reasons->join(u'\n')
                                    : text;
        interaction.showMessage(title, message, MessageIcon::Information);
        return false;
    };
    try {
        // Every item is looked at, so one message covers whatever is missing.
        bool valid = true;
        if (!input.companyValue.isEmpty()) {
            selectedCompanyId = companyId(input.companyValue, reasons);
        } else {
            valid = false;
            note(reasons, QStringLiteral("Mandant: keiner angegeben"));
        }
        const auto checkFile = [&](const QString& path, const char* kind) {
            const QString problem = notAPlainFile(path);
            if (problem.isEmpty())
                return;
            valid = false;
            note(reasons, path.isEmpty()
                              ? QString::fromLatin1(kind) + QStringLiteral(": ") + problem
                              : fileItem(kind, path) + problem);
        };
        checkFile(input.addressPath, addressKind);
        checkFile(input.vehiclePath, vehicleKind);
        if (!valid)
            return refuse(missingTitle, missingText);

        if (!fileFits(input.addressPath, addressKind, addressSeparators, input.takeAsWindows1252,
                      findings))
            return refuse(formatTitle, addressFormatText);
        if (!fileFits(input.vehiclePath, vehicleKind, vehicleSeparators, input.takeAsWindows1252,
                      findings, EmptyFile::Taken))
            return refuse(formatTitle, vehicleFormatText);
        return true;
    } catch (const Failure& failure) {
        reportError(failure, QString::fromLatin1(inputCheckModule),
                    QString::fromLatin1(inputCheckProcedure));
        return false;
    }
}

bool checkInputInMessages(const InputValues& input, qint32& selectedCompanyId,
                          UserInteraction& interaction, const ReportErrorFunction& reportError)
{
    InputFindings findings;
    const bool valid = checkInput(input, selectedCompanyId, interaction, reportError, &findings,
                                  ReasonsShown::InMessage);
    // Files the run takes all the same: the person reads what may come out wrong first.
    if (valid && !findings.warnings.isEmpty())
        interaction.showMessage(warningTitle, findings.warnings.join(QStringLiteral("\n\n")),
                                MessageIcon::Information);
    return valid;
}

} // namespace morv
