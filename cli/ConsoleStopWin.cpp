#include "ConsoleStop.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>

namespace tovra::cli
{
namespace
{

// The system waits 5 s for a handler of a closing console before it ends the process.
constexpr DWORD kCloseWaitMs = 4500;

std::atomic<void (*)(int)> g_pOnStop{nullptr};
// Set while no work is running: a closing console need not wait.
HANDLE g_hWorkDone = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event)
{
    void (*const onStop)(int) = g_pOnStop.load();
    if (onStop == nullptr)
    {
        return FALSE;
    }
    onStop(static_cast<int>(event));
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
    {
        // The process ends when this returns: give the work its time to clean up.
        ::WaitForSingleObject(g_hWorkDone, kCloseWaitMs);
    }
    return TRUE;
}

} // namespace

CConsoleStop::CConsoleStop(void (*onStop)(int nEvent))
{
    if (g_hWorkDone == nullptr)
    {
        g_hWorkDone = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);
    }
    ::ResetEvent(g_hWorkDone);
    g_pOnStop.store(onStop);
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

CConsoleStop::~CConsoleStop()
{
    ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    g_pOnStop.store(nullptr);
    ::SetEvent(g_hWorkDone);
}

const char* ConsoleEventName(int nEvent)
{
    switch (static_cast<DWORD>(nEvent))
    {
    case CTRL_C_EVENT:
        return "Ctrl-C";
    case CTRL_BREAK_EVENT:
        return "Ctrl-Break";
    case CTRL_CLOSE_EVENT:
        return "the console closing";
    case CTRL_LOGOFF_EVENT:
        return "the user logging off";
    case CTRL_SHUTDOWN_EVENT:
        return "the system shutting down";
    default:
        return "a console event";
    }
}

} // namespace tovra::cli
