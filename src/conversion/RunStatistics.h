#pragma once

#include <QtGlobal>

namespace morv {

// What became of the lines of one run, per phase, for the batch converter's summary and the
// benchmark.
struct PhaseStatistics {
    qint64 lines = 0;
    qint64 imported = 0;
    qint64 convertedBefore = 0; // addresses
    qint64 deferred = 0;        // pass 1
    qint64 reKeyed = 0;         // pass 2
    qint64 skipped = 0;         // not a record: into the reject file
    qint64 withoutOwner = 0;    // vehicles
    qint64 importedBefore = 0;  // vehicles
    qint64 repeated = 0;        // key or vehicle of an earlier line of the same file
    qint64 setAside = 0;        // bad lines: left out, the run went on
    quint64 statements = 0;     // sent to the database during the phase
    qint64 milliseconds = 0;
};

struct RunStatistics {
    PhaseStatistics addressPass1;
    PhaseStatistics addressPass2;
    PhaseStatistics vehicles;
    // The vehicle pass found DebiFzg without a line: the run converted addresses alone.
    bool vehicleFileEmpty = false;
    // A bad line ended the run: one the target cannot take as it is, or no record of DebiAddr.
    bool endedAtBadLine = false;

    // The bad lines the run left out and went on, in every phase.
    qint64 setAside() const
    {
        return addressPass1.setAside + addressPass2.setAside + vehicles.setAside;
    }
};

} // namespace morv
