#pragma once

#include "Failure.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace morv {

// What a run does with a bad line: one it would stop at, because the target cannot take one of
// its values as it is, or because it is no record of DebiAddr (fewer than 15 fields). By
// default the run ends there, before anything of the line is written, as at any failure, the
// lines before it stored. It may instead set such lines aside and go on: nothing of a line set
// aside is written, and the reject file and the report name it with its reason.
struct BadLineChoice {
    bool setAside = false;
    // Once more lines than this are set aside, the run ends at the next one all the same: a
    // wrong file must not quietly lose most of its lines.
    std::optional<qint64> mostSetAside;
};

// The choice for one run. A trial run sets every bad line aside, so that it finds them all.
class BadLines {
public:
    BadLines(BadLineChoice choice, bool trial) : choice_(choice), trial_(trial) {}

    // Whether the bad line met now is set aside, with setAsideBefore lines set aside before it
    // in the run; otherwise the run ends at it.
    bool setsAside(qint64 setAsideBefore) const;
    // The failure that ends the run at the bad line of that number, with its reasons.
    Failure endOfRun(qint64 lineNumber, const QStringList& reasons, FailureNumber number,
                     qint64 setAsideBefore);
    // A bad line ended the run.
    bool endedRun() const { return endedRun_; }

    // The reasons of one line, as the reject file, the report and the log give them.
    static QString reasonText(const QStringList& reasons);
    // Of a DebiAddr line with too few fields.
    static QString tooFewFields(qsizetype fields);
    // "Zeile 3 von C:\Export\DebiAddr ausgelassen (fehlerhaft): Feld 6 …"
    static QString logLine(const QString& file, qint64 lineNumber, const QString& reason);
    // "1 Zeile", "4 Zeilen"
    static QString linesText(qint64 lines);
    // What a line set aside is called in the log, the summary, the report and the reject file:
    // not to be taken for the lines the first pass defers ("zurückgestellt").
    static QString setAsideWord();

private:
    BadLineChoice choice_;
    bool trial_;
    bool endedRun_ = false;
};

} // namespace morv
