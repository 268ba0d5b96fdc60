// The window-message stand-in: a process-wide registry of message targets.
//
// A handle is a number taken from a counter that only grows, dressed as a pointer; it is never
// dereferenced. The registry maps live handles to their procedure and the caller's pointer. A
// destroyed handle leaves the registry and, since the counter never goes back, is never given out
// again, so a stale handle stays dead for good.
//
// SendMessageA looks the target up under the registry's lock and calls the procedure after letting
// go of it: the procedure may itself make, destroy or message windows.
#include "tovra/platform/window_messages.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <sched.h>
#include <unordered_map>

namespace tovra::platform
{
namespace
{

struct MessageWindow
{
    WNDPROC proc;
    void* pUser;
};

class CWindowRegistry
{
  public:
    HWND Create(WNDPROC proc, void* pUser)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_nNextHandle == 0) // the counter has wrapped: no fresh handle is left
        {
            return nullptr;
        }
        const std::uintptr_t nHandle = m_nNextHandle++;
        m_mapWindows.emplace(nHandle, MessageWindow{proc, pUser});
        return reinterpret_cast<HWND>(nHandle);
    }

    bool Destroy(HWND hWnd)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_mapWindows.erase(reinterpret_cast<std::uintptr_t>(hWnd)) != 0;
    }

    bool Find(HWND hWnd, MessageWindow& window)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_mapWindows.find(reinterpret_cast<std::uintptr_t>(hWnd));
        if (it == m_mapWindows.end())
        {
            return false;
        }
        window = it->second;
        return true;
    }

  private:
    std::mutex m_mutex;
    std::uintptr_t m_nNextHandle = 1;
    std::unordered_map<std::uintptr_t, MessageWindow> m_mapWindows;
};

CWindowRegistry& Registry()
{
    static CWindowRegistry registry; // never destroyed before the last static user runs
    return registry;
}

} // namespace
} // namespace tovra::platform

using tovra::platform::MessageWindow;

namespace
{
constexpr long long kYieldPeriodNs = 1000000; // one millisecond
}
using tovra::platform::Registry;

extern "C"
{

    LRESULT SendMessageA(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        MessageWindow window{};
        if (hWnd == nullptr || !Registry().Find(hWnd, window))
        {
            return 0;
        }
        return window.proc(hWnd, uMsg, wParam, lParam);
    }

    void Sleep(DWORD dwMilliseconds)
    {
        if (dwMilliseconds == 0)
        {
            // Sleep(0) gives up the rest of the time slice. The scheduler here hands out slices of
            // about a millisecond and more, so a thread that yielded less than a millisecond ago
            // has not begun a new one: yielding again would only cost a system call (over a
            // microsecond, as long as converting a whole record), so that call is left out.
            thread_local timespec lastYield{};
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            const long long nSinceNs =
                (static_cast<long long>(now.tv_sec) - static_cast<long long>(lastYield.tv_sec)) *
                    1000000000LL +
                (now.tv_nsec - lastYield.tv_nsec);
            if (nSinceNs >= kYieldPeriodNs || nSinceNs < 0)
            {
                sched_yield();
                clock_gettime(CLOCK_MONOTONIC, &lastYield);
            }
            return;
        }
        timespec remaining{static_cast<std::time_t>(dwMilliseconds / 1000),
                           static_cast<long>(dwMilliseconds % 1000) * 1000000L};
        while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR)
        {
        }
    }

    HWND CreateMessageWindow(WNDPROC proc, void* pUser)
    {
        if (proc == nullptr)
        {
            return nullptr;
        }
        try
        {
            return Registry().Create(proc, pUser);
        }
        catch (...)
        {
            return nullptr;
        }
    }

    BOOL DestroyMessageWindow(HWND hWnd)
    {
        return hWnd != nullptr && Registry().Destroy(hWnd) ? TRUE : FALSE;
    }

    BOOL IsWindow(HWND hWnd)
    {
        MessageWindow window{};
        return hWnd != nullptr && Registry().Find(hWnd, window) ? TRUE : FALSE;
    }

    void* GetMessageWindowData(HWND hWnd)
    {
        MessageWindow window{};
        if (hWnd == nullptr || !Registry().Find(hWnd, window))
        {
            return nullptr;
        }
        return window.pUser;
    }

} // extern "C"
