#include "StopSignals.h"

#include "BatchConverter.h"
#include "Failure.h"

#include <atomic>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#include <iterator>
#endif

#include <cstdlib>
#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace morv {

namespace {

// A signal handler may touch nothing but a lock-free atomic; on Windows the handler runs on a
// thread of its own, for which the atomic is as good.
std::atomic<int> stopRequests{0};
static_assert(std::atomic<int>::is_always_lock_free);

// The first request is the run's to answer; a person who asks again wants out at once.
void requestStop()
{
    if (stopRequests.fetch_add(1) > 0)
        _exit(ExitStopped);
}

#ifdef Q_OS_WIN
BOOL WINAPI onConsoleControl(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE; // a console that closes ends the program as it would have
    requestStop();
    return TRUE;
}
#else
constexpr int stopSignals[] = {SIGINT, SIGTERM};
struct sigaction previousActions[std::size(stopSignals)];

extern "C" void onStopSignal(int)
{
    requestStop();
}
#endif

const QString stoppedText = QStringLiteral("Abgebrochen auf Wunsch");

} // namespace

StopSignals::StopSignals()
{
    stopRequests = 0;
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
#else
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // A statement that waits is not cut short: the run stops once it has returned.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(stopSignals); ++i)
        sigaction(stopSignals[i], &action, &previousActions[i]);
#endif
}

StopSignals::~StopSignals()
{
    stopRequests = 0;
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(onConsoleControl, FALSE);
#else
    for (std::size_t i = 0; i < std::size(stopSignals); ++i)
        sigaction(stopSignals[i], &previousActions[i], nullptr);
#endif
}

bool StopSignals::requested()
{
    return stopRequests.load() > 0;
}

void StopSignals::throwIfRequested()
{
    if (requested())
        throw Failure(FailureNumber::Interrupted, stoppedText);
}

} // namespace morv
