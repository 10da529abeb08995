#include "MigrationReport.h"

#include "ExportLine.h"
#include "RejectFile.h"
#include "RepeatedLines.h"

#include <QDir>
#include <QRegularExpression>
#include <array>

namespace morv {

namespace {

constexpr char separator = ';';

// A cell that begins like a formula would be run by the spreadsheet; the export's texts are
// shown, never run. Numbers (a negative key) stay numbers.
bool looksLikeFormula(QStringView field)
{
    static const QRegularExpression number(QStringLiteral(R"(^[+-]?\d+([.,]\d+)?$)"));
    if (field.isEmpty())
        return false;
    const QChar first = field.front();
    if (first != u'=' && first != u'+' && first != u'-' && first != u'@' && first != u'\t' &&
        first != u'\r')
        return false;
    return !number.match(field).hasMatch();
}

bool needsQuotes(QStringView field)
{
    for (const QChar c : field) {
        if (c == QLatin1Char(separator) || c == u'"' || c == u'\r' || c == u'\n')
            return true;
    }
    return false;
}

// Appended in place: a report has a row for every line of the export.
void appendCell(QString& line, QStringView field)
{
    const bool formula = looksLikeFormula(field);
    if (!needsQuotes(field)) {
        if (formula)
            line += u'\'';
        line += field;
        return;
    }
    line += u'"';
    if (formula)
        line += u'\'';
    for (const QChar c : field) {
        if (c == u'"')
            line += u'"';
        line += c;
    }
    line += u'"';
}

// One row's cells into line, and line encoded and ended onto rows. The line's text is kept
// for the next row: a report has a row for every line of the export.
template <typename Fields> void appendRow(QByteArray& rows, QString& line, const Fields& fields)
{
    qsizetype size = 0;
    for (QStringView field : fields)
        size += field.size() + 4;
    line.truncate(0);
    line.reserve(size);
    bool first = true;
    for (QStringView field : fields) {
        if (!first)
            line += QLatin1Char(separator);
        first = false;
        appendCell(line, field);
    }
    appendWindows1252(rows, line);
    rows += "\r\n";
}

} // namespace

MigrationReport::MigrationReport(const QString& workFolder)
    : file_(workFolder, QString::fromLatin1(fileName))
{
}

QStringList MigrationReport::headerFields()
{
    return {QStringLiteral("Datei"),           QStringLiteral("Zeile"),
            QStringLiteral("Exportschlüssel"), QStringLiteral("Ergebnis"),
            QStringLiteral("Orb-Schlüssel"),   QStringLiteral("Name oder Kennzeichen")};
}

QString MigrationReport::outcomeText(const LineResult& line)
{
    switch (line.outcome) {
    case LineOutcome::Imported:
        return QStringLiteral("importiert");
    case LineOutcome::ConvertedBefore:
        return QStringLiteral("bereits konvertiert");
    case LineOutcome::NewKey:
        return QStringLiteral("neue ID");
    case LineOutcome::WithoutOwner:
        return QStringLiteral("ohne Besitzer");
    case LineOutcome::VehicleImportedBefore:
        return QStringLiteral("Fahrzeug schon importiert");
    case LineOutcome::Rejected:
        return QStringLiteral("abgelehnt");
    case LineOutcome::RepeatedKey:
    case LineOutcome::RepeatedVehicle:
        return repeatedLineText(line);
    case LineOutcome::SetAside:
        // The reason in the outcome's own cell: the report keeps its columns.
        return RejectFile::setAsideText(line);
    }
    return QString();
}

QByteArray MigrationReport::row(const QStringList& fields)
{
    QByteArray bytes;
    QString line;
    appendRow(bytes, line, fields);
    return bytes;
}

void MigrationReport::startRun(const QString& runFolder, const QString& copyNote) noexcept
{
    try {
        file_.start(runFolder, row(headerFields()), row({copyNote}));
    } catch (...) {
        // The report is a by-product of the run, as the log is.
    }
}

void MigrationReport::add(const QList<LineResult>& lines) noexcept
{
    if (!file_.isOpen())
        return;
    try {
        // One write per batch: the file is as far as the database.
        QByteArray rows;
        // Room for rows of the usual width; a wider one makes room for itself.
        rows.reserve(lines.size() * 128);
        QString text;
        // The lines of a batch mostly come from one file.
        QString file;
        QString fileCell;
        for (const LineResult& line : lines) {
            if (fileCell.isNull() || line.file != file) {
                file = line.file;
                fileCell = QDir::toNativeSeparators(file);
            }
            const QString number = QString::number(line.lineNumber);
            const QString outcome = outcomeText(line);
            const QString orbKey = line.orbKey ? QString::number(*line.orbKey) : QString();
            const std::array<QStringView, 6> cells{fileCell, number, line.exportKey,
                                                   outcome,  orbKey, line.name};
            appendRow(rows, text, cells);
        }
        file_.add(rows);
    } catch (...) {
    }
}

} // namespace morv
