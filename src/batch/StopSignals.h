#pragma once

namespace morv {

// Ctrl+C and SIGTERM (on a Windows console Ctrl+C and Ctrl+Break) ask the run or the undo to
// stop once the unit in hand is done, as a failure between two units would stop it: what is
// done is stored, the lock is let go of, and the person reads what became of the run. A second
// request ends the program at once, with the status a shell gives a program Ctrl+C ended (130).
// Installed while the object lives; one at a time.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Whether a stop has been asked for since the object was made.
    static bool requested();
    // Throws the failure that stops a run, once a stop has been asked for.
    static void throwIfRequested();
};

} // namespace morv
