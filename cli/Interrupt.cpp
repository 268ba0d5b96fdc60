#include "Interrupt.h"

#include <csignal>

namespace tovra::cli
{

namespace
{

volatile std::sig_atomic_t g_bInterrupted = 0;
struct sigaction g_oldInt;
struct sigaction g_oldTerm;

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
}

CInterruptGuard::~CInterruptGuard()
{
    sigaction(SIGINT, &g_oldInt, nullptr);
    sigaction(SIGTERM, &g_oldTerm, nullptr);
}

bool InterruptRequested()
{
    return g_bInterrupted != 0;
}

} // namespace tovra::cli
