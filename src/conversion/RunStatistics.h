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
    quint64 statements = 0;     // sent to the database during the phase
    qint64 milliseconds = 0;
};

struct RunStatistics {
    PhaseStatistics addressPass1;
    PhaseStatistics addressPass2;
    PhaseStatistics vehicles;
    // The vehicle pass found DebiFzg without a line: the run converted addresses alone.
    bool vehicleFileEmpty = false;
};

} // namespace morv
