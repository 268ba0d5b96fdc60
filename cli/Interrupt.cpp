#include "Interrupt.h"

#include <atomic>
#include <csignal>

namespace tovra::cli
{

namespace
{

// Set by the handler, read by the job's threads.
std::atomic<int> g_bInterrupted{0};
static_assert(std::atomic<int>::is_always_lock_free, "the flag is set from a signal handler");
struct sigaction g_oldInt;
struct sigaction g_oldTerm;
struct sigaction g_oldHup;
struct sigaction g_oldPipe;

extern "C" void OnInterrupt(int)
{
    g_bInterrupted = 1;
}

} // namespace

CInterruptGuard::CInterruptGuard()
{
    g_bInterrupted = 0;
    struct sigaction action
    {
    };
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, &g_oldInt);
    sigaction(SIGTERM, &action, &g_oldTerm);
    sigaction(SIGHUP, &action, &g_oldHup);
    // A reader that went away (`run ... | head -1`) stops the work the same way instead of
    // killing the process in the middle of it; the write that failed reports EPIPE.
    sigaction(SIGPIPE, &action, &g_oldPipe);
}

CInterruptGuard::~CInterruptGuard()
{
    sigaction(SIGINT, &g_oldInt, nullptr);
    sigaction(SIGTERM, &g_oldTerm, nullptr);
    sigaction(SIGHUP, &g_oldHup, nullptr);
    sigaction(SIGPIPE, &g_oldPipe, nullptr);
}

bool InterruptRequested()
{
    return g_bInterrupted != 0;
}

} // namespace tovra::cli
