#pragma once

#include "ConversionHost.h"
#include "ReportFile.h"

#include <QString>

namespace morv {

// MIGRATION.csv, the run's own in its folder and the latest run's copy beside LOG.txt: one row
// per export line that did something or was refused, for a spreadsheet set to German: fields
// separated by ";", Windows-1252, CR LF, a header line (in the copy after a line that says whose
// it is). Begun at the start of each run; rows are written batch by batch, as the lines are
// stored, each batch on disk before the run goes on. While the run goes on, the file ends in
// the line "Lauf nicht beendet"; it goes when the run ends. Failures to write are ignored, as
// they are for the log.
class MigrationReport {
public:
    explicit MigrationReport(const QString& workFolder);

    void startRun(const QString& runFolder, const QString& copyNote) noexcept;
    void add(const QList<LineResult>& lines) noexcept;
    void endRun() noexcept { file_.end(); }
    void close() noexcept { file_.close(); }
    bool isOpen() const { return file_.isOpen(); }
    QString path() const { return file_.path(); }
    const ReportFile& file() const { return file_; }

    static QString outcomeText(const LineResult& line);
    // One row, CR LF included, as it stands in the file.
    static QByteArray row(const QStringList& fields);
    static QStringList headerFields();
    static constexpr const char* fileName = "MIGRATION.csv";

private:
    ReportFile file_;
};

} // namespace morv
