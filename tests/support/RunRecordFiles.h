#pragma once

#include "CsvReader.h"
#include "ExportLine.h"
#include "TestDatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace morv::test {

// What tests read of the files a run leaves.

// The lines of LOG.txt (the work folder's or a run's own) without their time stamps.
inline QStringList logTexts(const QString& path)
{
    static const QRegularExpression stamp(
        QStringLiteral(R"(^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d > )"));
    QStringList texts;
    for (const QString& line : QString::fromLatin1(readFile(path)).split(QStringLiteral("\r\n"))) {
        if (!line.isEmpty())
            texts << QString(line).remove(stamp);
    }
    return texts;
}

// The rows of a report (MIGRATION.csv, UNDO.csv) without the header, the file cell cut to its
// name.
inline QStringList reportRows(const QString& path)
{
    bool ok = false;
    const QList<QStringList> rows = readCsv(decodeWindows1252(readFile(path)), &ok);
    if (!ok)
        return {QStringLiteral("not CSV")};
    QStringList texts;
    for (const QStringList& row : rows.mid(1)) {
        QStringList cells = row;
        cells[0] = QFileInfo(QDir::fromNativeSeparators(cells.at(0))).fileName();
        texts << cells.join(u';');
    }
    return texts;
}

// Zusammenfassung.json of a run's folder; empty where there is none or it is no JSON object.
inline QJsonObject runSummary(const QString& runFolder)
{
    return QJsonDocument::fromJson(
               readFile(QDir(runFolder).filePath(QStringLiteral("Zusammenfassung.json"))))
        .object();
}

// The counts of a summary that two runs over the same files and database agree on: per phase
// without the statements and the time, which differ from one run to the next.
inline QJsonObject comparableCounts(const QJsonObject& summary)
{
    QJsonObject counts;
    for (const char* group : {"phases", "passes"}) {
        QJsonObject phases = summary.value(QLatin1String(group)).toObject();
        for (auto phase = phases.begin(); phase != phases.end(); ++phase) {
            QJsonObject figures = phase.value().toObject();
            figures.remove(QStringLiteral("statements"));
            figures.remove(QStringLiteral("milliseconds"));
            phase.value() = figures;
        }
        if (!phases.isEmpty())
            counts.insert(QLatin1String(group), phases);
    }
    counts.insert(QStringLiteral("totals"), summary.value(QStringLiteral("totals")));
    return counts;
}

} // namespace morv::test
