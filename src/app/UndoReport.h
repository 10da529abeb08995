#pragma once

#include "ReportFile.h"
#include "UndoHost.h"

#include <QStringList>

namespace morv {

// UNDO.csv in the form of MIGRATION.csv, the undo's own in its folder and the latest undo's copy
// in the work folder: one row per address and vehicle an undo considered, removed or kept with
// the reason. Begun when an undo begins; rows are written batch by batch as the database commits
// them, each batch on disk before the undo goes on, and marked "Lauf nicht beendet" until the
// undo ends. Failures to write are ignored, as they are for the log.
class UndoReport {
public:
    explicit UndoReport(const QString& workFolder);

    void startUndo(const QString& runFolder, const QString& copyNote) noexcept;
    void add(const QList<UndoResult>& results) noexcept;
    void endUndo() noexcept { file_.end(); }
    void close() noexcept { file_.close(); }
    bool isOpen() const { return file_.isOpen(); }
    QString path() const { return file_.path(); }
    const ReportFile& file() const { return file_; }

    static QStringList headerFields();
    static QString kindText(UndoResult::Kind kind);
    static QString outcomeText(bool removed);
    static constexpr const char* fileName = "UNDO.csv";

private:
    ReportFile file_;
};

} // namespace morv
