// The process-wide progress registration.
#include "Progress.h"

#include <atomic>

namespace tovra
{
namespace
{

// Atomic only so that a registration made on one thread while another converts is no data race;
// the two values are read independently, as they are set.
std::atomic<HWND> g_hProgressWnd{nullptr};
std::atomic<UINT> g_nProgressMsg{0};

} // namespace

void SetProgressRegistration(HWND hWnd, UINT nMsg)
{
    g_hProgressWnd.store(hWnd, std::memory_order_relaxed);
    g_nProgressMsg.store(nMsg, std::memory_order_relaxed);
}

LRESULT ReportProgress(std::uint64_t nLine, std::uint32_t nEstimate)
{
    const HWND hWnd = g_hProgressWnd.load(std::memory_order_relaxed);
    const UINT nMsg = g_nProgressMsg.load(std::memory_order_relaxed);
    if (hWnd == nullptr || nMsg == 0)
    {
        return 1;
    }
    Sleep(0);
    return SendMessageA(hWnd, nMsg, static_cast<WPARAM>(nLine), static_cast<LPARAM>(nEstimate));
}

} // namespace tovra
