#pragma once

#include "ConversionRun.h"
#include "VehicleImport.h"

#include <QString>

namespace morv {

class ConversionHost;
class ConversionRecord;
class MorvGlobal;

// What a person chooses for a conversion besides its company and files, in either front end.
struct RunChoices {
    // A trial run: everything done, nothing stored.
    bool trial = false;
    // What becomes of a bad line: by default the run ends at it.
    BadLineChoice badLines = {};
};

// A conversion as the front ends start it: the run on the start-up module's connection, id
// generator and clock, with its vehicle steps, talking to the front end's host, which holds
// the company and the files and hands on to the record what the run tells it. A trial run says
// so in the log before it begins, and a run that sets bad lines aside says that.
class ConversionJob {
public:
    ConversionJob(MorvGlobal& global, ConversionHost& host, ConversionRecord& record,
                  RunChoices choices = {});

    RunOutcome run();
    const RunStatistics& statistics() const { return run_.statistics(); }
    // Why the run found no default staff member, where that stopped it: it did not start
    // although its input was accepted. Empty otherwise, or when that cannot be told.
    QString noStaffReason(bool inputAccepted) const;

private:
    MorvGlobal& global_;
    ConversionHost& host_;
    ConversionRecord& record_;
    RunChoices choices_;
    VehicleImport vehicles_;
    ConversionRun run_;
    RunOutcome outcome_ = RunOutcome::NotStarted;
};

} // namespace morv
