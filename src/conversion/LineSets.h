#pragma once

#include "AddressSets.h"
#include "BadLines.h"
#include "BatchStart.h"
#include "ConversionHost.h"
#include "DecidedLines.h"
#include "HeldLineOutput.h"
#include "LinePlace.h"
#include "LineTransactions.h"
#include "RowContext.h"
#include "SetEffects.h"
#include "VehicleLineImporter.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <functional>
#include <optional>

class QFile;

namespace morv {

class RepeatedLines;
struct PhaseStatistics;

// One line as read from an export file.
struct SetLine {
    QByteArray raw;
    qint64 number = 0;    // in its file, from 1
    qint64 offset = 0;    // in its file, of its first byte
    qint64 bytesRead = 0; // of its file, to the end of the line
    bool cut = false;     // longer than the reader keeps: only its start is here
};

// What the lines of one pass are converted with, in sets or one by one.
struct PassFrame {
    ConversionHost& host;
    // What a line shows, held back while the line may have to run again.
    HeldLineOutput& output;
    LineTransactions& units;
    RowContext rowContext;
    PhaseStatistics& stats;
    DecidedLines& decided;
    // The line a failure's report names: the line being converted, none between lines.
    std::optional<LinePlace>& lineInHand;
    QString path;                // the input, for the reject file and the reports
    int phase;                   // for the host's progress: 1 and 2 address passes, 3 vehicles
    qint64 size;                 // of the input
    QFile* deferral;             // pass 0
    QString addressFile;         // DebiAddr, whose lines the address results name
    QList<qint64>& deferredFrom; // the DebiAddr line of each deferred line, in file order
    qint32 companyId;
    qint32 staffId;
    RepeatedLines& repeated;
    // The check of each line's values against the target, before anything of it is sent; none
    // in the second address pass, whose lines the first has checked. What becomes of a bad line,
    // and how many the run set aside before the pass.
    const LineCheck* check;
    BadLines& badLines;
    qint64 setAsideBefore;
    // Where the batch in hand began, to do it again, and how often it was.
    std::optional<BatchStart> batchStart = {};
    BatchRepeats repeats = {};

    bool vehiclePass() const { return phase == 3; }
    // The lines the run has set aside so far, those of a set not yet stored besides.
    qint64 setAside(qsizetype pending = 0) const;
    // 0 in the first address pass, 1 in the second, as the identity step takes it.
    int pass() const { return phase == 2 ? 1 : 0; }
};

// Gathers the lines of one pass into sets and converts a set at a time. What a set stores,
// logs, counts and reports is what its lines give one by one. A set that fails is undone and
// handed back to the line-by-line path, which meets the failing line and reports it as it
// always has; when no line meets the failure again, the run goes on, and once sets have
// failed so a few times, the rest of the pass goes line by line. A conflict over locks with
// another client is no failure of the set: the batch is given up.
class LineSets {
public:
    using LineByLine = std::function<void(const SetLine&)>;
    LineSets(PassFrame& frame, LineByLine lineByLine, qsizetype maxLines);
    virtual ~LineSets() = default;
    LineSets(const LineSets&) = delete;
    LineSets& operator=(const LineSets&) = delete;

    // Takes the line into the set in hand and converts the set when it is full. False when
    // the line is not one for a set: the set in hand is converted first, and the caller
    // converts the line by itself.
    bool take(const SetLine& line);
    // Converts the set in hand; at the end of the pass.
    void finish();
    // Forgets the set in hand: its batch is done again from its start.
    void discard();

    // A set ends at this many bytes if not at its number of lines.
    static constexpr qint64 maxBytes = 1024 * 1024;
    // Sets of a pass that fail where their lines one by one do not, before the pass goes on
    // line by line.
    static constexpr int failedSetsBeforeLineByLine = 3;

protected:
    // Prepares the line for its set; false when it is not for one.
    virtual bool prepare(const SetLine& line) = 0;
    // Decides and writes the prepared lines. False when they cannot go as a set and nothing
    // was written; throws a Failure.
    virtual bool convert() = 0;
    // How many of the converted lines count as imported.
    virtual qint64 imported() const = 0;
    // Shows and tallies line i of the stored set.
    virtual void account(qsizetype i) = 0;
    virtual void clearPrepared() = 0;

    PassFrame& frame_;
    QList<SetLine> lines_;
    SetEffects effects_;

private:
    void convertSet();
    // The set stored as one unit; false, with the failure where there is one, when it is not.
    bool storeSet(std::optional<Failure>& failure);
    // The set undone and its lines converted one by one.
    void convertLineByLine(const std::optional<Failure>& failure);
    // The stored set's lines logged and tallied.
    void accountStoredSet();
    void clear();

    LineByLine lineByLine_;
    qsizetype maxLines_;
    qint64 bytes_ = 0;
    int failedSets_ = 0;
    bool lineByLineFromNow_ = false;
};

// The lines of an address pass.
class AddressLineSets : public LineSets {
public:
    AddressLineSets(PassFrame& frame, LineByLine lineByLine, qsizetype maxLines);

protected:
    bool prepare(const SetLine& line) override;
    bool convert() override;
    qint64 imported() const override;
    void account(qsizetype i) override;
    void clearPrepared() override;

private:
    struct Prepared {
        QByteArray fixed;
        QStringList fields;
        std::optional<qint32> key;
        // Of a bad line set aside: why.
        QStringList misfits;
    };
    QList<Prepared> prepared_;
    QList<AddressSetOutcome> outcomes_;
    AddressSets sets_;
    qsizetype setAside_ = 0;
};

// The lines of the vehicle pass.
class VehicleLineSets : public LineSets {
public:
    VehicleLineSets(PassFrame& frame, LineByLine lineByLine, qsizetype maxLines,
                    VehicleLineImporter& vehicles);

protected:
    bool prepare(const SetLine& line) override;
    bool convert() override;
    qint64 imported() const override;
    void account(qsizetype i) override;
    void clearPrepared() override;

private:
    VehicleLineImporter& vehicles_;
    QList<VehicleSetLine> valid_;
    // Per line of the set: its fields as far as they go, and its outcome, none for a line
    // without six fields.
    QList<QStringList> fields_;
    QList<std::optional<VehicleSetOutcome>> outcomes_;
    // Per line of the set: of a bad line set aside, why; empty for every other.
    QList<QStringList> misfits_;
    qsizetype setAside_ = 0;
};

} // namespace morv
