#pragma once

#include "ConversionHost.h"

#include <QFile>
#include <QString>

namespace morv {

// MIGRATION.csv beside LOG.txt: one row per export line that did something or was refused,
// for a spreadsheet set to German: fields separated by ";", Windows-1252, CR LF, a header
// line. Emptied at the start of each run; rows are written batch by batch, as the lines are
// stored. Failures to write are ignored, as they are for the log.
class MigrationReport {
public:
    explicit MigrationReport(const QString& folder);

    void startRun() noexcept;
    void add(const QList<LineResult>& lines) noexcept;
    void close() noexcept { file_.close(); }
    bool isOpen() const { return file_.isOpen(); }
    QString path() const { return file_.fileName(); }

    static QString outcomeText(const LineResult& line);
    // One row, CR LF included, as it stands in the file.
    static QByteArray row(const QStringList& fields);
    static QStringList headerFields();
    static constexpr const char* fileName = "MIGRATION.csv";

private:
    QFile file_;
};

} // namespace morv
