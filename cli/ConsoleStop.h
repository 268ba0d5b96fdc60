// Windows: the console's stop events (Ctrl-C, Ctrl-Break, the console window closing, log-off and
// shutdown) as one clean stop. While a CConsoleStop lives, each event only calls `onStop` with the
// event's number (CTRL_C_EVENT, ...) and the process goes on, so the work can stop at its next safe
// point. When the console closes, the system ends the process once the handler returns: the handler
// then waits (a few seconds at most, within the system's grace time) until the CConsoleStop goes,
// so the work can remove what it had half written.
#pragma once

namespace tovra::cli
{

class CConsoleStop
{
  public:
    // `onStop` is called on a thread of the system's: it may only set flags.
    explicit CConsoleStop(void (*onStop)(int nEvent));
    ~CConsoleStop(); // removes the handler; lets a waiting close go on
    CConsoleStop(const CConsoleStop&)            = delete;
    CConsoleStop& operator=(const CConsoleStop&) = delete;
};

// "Ctrl-C", "Ctrl-Break", "the console closing", ...
const char* ConsoleEventName(int nEvent);

} // namespace tovra::cli
