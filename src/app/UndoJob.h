#pragma once

#include "ImportUndo.h"
#include "UndoHost.h"

namespace morv {

class MorvGlobal;
class UndoRecord;

// An undo as the front ends start it: for one company, on the start-up module's connection,
// talking to the front end's host, and keeping its record on the way (its folder, UNDO.csv, its
// summary), the same from either face. A trial run says so in the log before it begins.
class UndoJob {
public:
    UndoJob(MorvGlobal& global, UndoHost& host, UndoRecord& record, qint32 companyId,
            bool trial = false);

    UndoOutcome run();
    const UndoStatistics& statistics() const { return undo_.statistics(); }

private:
    // The front end's host, with the record told what the undo does.
    class RecordedHost : public UndoHost {
    public:
        RecordedHost(UndoHost& face, UndoRecord& record, qint32 companyId)
            : face_(face), record_(record), companyId_(companyId)
        {
        }
        void writeLog(const QString& text) override { face_.writeLog(text); }
        void writeLogLines(const QStringList& lines) override { face_.writeLogLines(lines); }
        void reportError(const Failure& failure, const QString& module,
                         const QString& procedure) override
        {
            face_.reportError(failure, module, procedure);
        }
        UserInteraction& interaction() override { return face_.interaction(); }
        void undoStarted() override;
        void undoOver() override;
        void unitsDecided(const QList<UndoResult>& results) override;
        void showFinalMessage(const QString& title, const QString& text) override
        {
            face_.showFinalMessage(title, text);
        }

    private:
        UndoHost& face_;
        UndoRecord& record_;
        qint32 companyId_;
    };

    MorvGlobal& global_;
    UndoRecord& record_;
    qint32 companyId_;
    bool trial_;
    RecordedHost host_;
    ImportUndo undo_;
};

} // namespace morv
