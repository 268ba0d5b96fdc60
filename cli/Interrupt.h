// Ctrl-C for the long subcommands: while a CInterruptGuard lives, SIGINT, SIGTERM, SIGHUP (the
// terminal closing) and SIGPIPE (the reader of the output went away) only set a flag, which the
// work asks at its safe points (from any thread) and then stops cleanly (no half-written file, no
// private folder left behind).
#pragma once

namespace tovra::cli
{

class CInterruptGuard
{
  public:
    CInterruptGuard();
    ~CInterruptGuard(); // puts the previous handlers back
    CInterruptGuard(const CInterruptGuard&)            = delete;
    CInterruptGuard& operator=(const CInterruptGuard&) = delete;
};

// True once SIGINT, SIGTERM, SIGHUP or SIGPIPE arrived under a guard.
bool InterruptRequested();

} // namespace tovra::cli
