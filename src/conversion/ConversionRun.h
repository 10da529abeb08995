#pragma once

#include "BadLines.h"
#include "ConversionHost.h"
#include "RunCounters.h"
#include "RunStatistics.h"

#include <QString>
#include <functional>
#include <optional>

namespace morv {

class Clock;
class DbConnection;
class Failure;
class IdGenerator;
class LineReader;
class LineSets;
class VehicleLineImporter;
class WaitClock;
struct PassFrame;
struct RunInHand;
struct SetLine;

// The conversion run behind the start button: input check, default staff member, the two
// address passes with the deferral file, the vehicle pass, final message and clean-up. It
// talks to its front end only through the host.
class ConversionRun {
public:
    ConversionRun(DbConnection& connection, IdGenerator& ids, const Clock& clock,
                  ConversionHost& host, VehicleLineImporter& vehicles);

    RunOutcome run();
    // A trial run does everything a run does, in one transaction that is rolled back at
    // the end: nothing is stored.
    void setTrialRun(bool trial) { trialRun_ = trial; }
    // What becomes of a bad line, one the target cannot take as it is: by default the run ends
    // at it. A trial run goes on past every one, to name them all.
    void setBadLines(BadLineChoice choice) { badLineChoice_ = choice; }
    // Lines are converted a set at a time; one by one is the reference the sets are checked
    // against, and what a set that fails falls back to. linesPerSet bounds a set (as does its
    // size in bytes).
    enum class Conversion { InSets, LineByLine };
    void setConversion(Conversion conversion, qsizetype linesPerSet = defaultLinesPerSet)
    {
        conversion_ = conversion;
        linesPerSet_ = linesPerSet;
    }
    static constexpr qsizetype defaultLinesPerSet = 500;
    // How long the embedded database's write lock stays free for other writers after each
    // batch; by default long enough for one that waits.
    void setGapBetweenBatches(int milliseconds) { gapBetweenBatches_ = milliseconds; }
    // Batches of at most this many lines, where a test wants many batches of a small export.
    void setLinesPerCommit(qint64 lines) { linesPerCommit_ = lines; }
    // The time batches are counted in, where a test holds it; it must outlive the run.
    void setWaitClock(WaitClock& clock) { waitClock_ = &clock; }
    // What became of the lines of the last run.
    const RunStatistics& statistics() const { return statistics_; }

    // The lookup of the company's default staff member, whose first row a run takes.
    static QString defaultStaffQuery(qint32 companyId);

    // The deferral file of the first address pass, in the work folder.
    static constexpr const char* deferralFileName = "addrtemp";
    static constexpr const char* moduleName = "frmMainMorv";
    static constexpr const char* procedureName = "cmdConvert_Click";

private:
    // The steps of a run, in their order. prepareRun answers false when the run cannot start.
    bool prepareRun(RunInHand& run);
    std::optional<qint32> lookUpDefaultStaff(RunInHand& run);
    void waitForOtherRuns(RunInHand& run);
    void beginRun(RunInHand& run);
    void convertAddressPass(RunInHand& run, int pass);
    void convertVehiclePass(RunInHand& run);
    // The lines of the input in hand as one phase, timed and counted as the phase's, with
    // what ends the phase.
    void convertPhase(RunInHand& run, PhaseStatistics& stats, const QString& path, int phase,
                      const std::function<void()>& endPhase);
    void endFailedRun(RunInHand& run, const Failure& failure);
    void countStoredLines(qint64 counted);
    void takeBackUnclaimedLines(const QList<LineResult>& unclaimed);
    // The lines of one pass, a set at a time or one by one; a batch lost to a conflict over
    // locks done again.
    void convertPass(LineReader& input, PassFrame& frame);
    void convertLines(LineReader& input, PassFrame& frame, LineSets* sets);
    std::function<void(const SetLine&)> lineByLine(PassFrame& frame);
    void convertAddressLine(const SetLine& line, PassFrame& frame);
    void convertVehicleLine(const SetLine& line, PassFrame& frame);
    void beginLine(PassFrame& frame, const SetLine& line, const PhaseStatistics& before);

    DbConnection& connection_;
    IdGenerator& ids_;
    const Clock& clock_;
    ConversionHost& host_;
    VehicleLineImporter& vehicles_;
    Conversion conversion_ = Conversion::InSets;
    qsizetype linesPerSet_ = defaultLinesPerSet;
    std::optional<int> gapBetweenBatches_;
    std::optional<qint64> linesPerCommit_;
    WaitClock* waitClock_ = nullptr;
    bool active_ = false;
    bool trialRun_ = false;
    BadLineChoice badLineChoice_;
    RunCounters counters_;
    RunStatistics statistics_;
    PhaseStatistics* currentPhase_ = nullptr;
};

} // namespace morv
