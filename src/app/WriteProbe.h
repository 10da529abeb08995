#pragma once

#include <QString>
#include <QStringList>

namespace morv {

class Clock;
class DbConnection;

// What became of the write test.
struct WriteProbeResult {
    enum class Outcome {
        Written,    // every row went in, and out again with the roll back
        NotWritten, // the run ended as it should but left the lines alone (see log)
        Failed,     // a statement was refused: failure holds the report
        OtherRun,   // another conversion or undo holds the database's lock
        NotStarted, // the run did not begin (see log)
    };
    Outcome outcome = Outcome::NotStarted;
    // The address key and the owner key the test lines carry.
    qint32 key = 0;
    QString failure;
    // Why the database refused the set statements, where it did and the lines went one by one.
    QString setRefusal;
    // Why the target cannot take a line of the test, where the run left one out.
    QString setAside;
    // What the run logged.
    QStringList log;
};

// One address line and one vehicle line of it, made up under a key that is free (one above
// the highest AdreAddrId), converted by the run's own code as a trial run does: one
// transaction rolled back at its end, the lines as sets of one line each, the locks and the
// run's lock taken and let go of as a run takes them. Its files stand in a temporary folder
// that goes with it. The company must have an active staff member.
WriteProbeResult writeProbe(DbConnection& connection, qint32 company, const Clock& clock);

} // namespace morv
