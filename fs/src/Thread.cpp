/*
 * Starts threads under an optional countdown shared by the whole process, turning refusals, real
 * or simulated, into a false return and a count.
 */
#include "tovra/fs/Thread.h"

#include <atomic>
#include <system_error>
#include <utility>

namespace tovra::fs
{

namespace
{
std::atomic<int> g_nStartsLeft{-1}; // negative: no limit
std::atomic<unsigned> g_nRefused{0};
} // namespace

bool StartThread(std::vector<std::thread>& threads, std::function<void()> fn)
{
    int nLeft = g_nStartsLeft.load();
    while (nLeft >= 0)
    {
        if (nLeft == 0)
        {
            ++g_nRefused;
            return false;
        }
        // On failure nLeft receives the current value and the loop tests it again, so two callers
        // cannot both take the last start.
        if (g_nStartsLeft.compare_exchange_weak(nLeft, nLeft - 1))
        {
            break;
        }
    }
    try
    {
        threads.emplace_back(std::move(fn));
        return true;
    }
    catch (const std::system_error&)
    {
        ++g_nRefused;
        return false;
    }
}

void LimitThreadStarts(int nStarts)
{
    g_nRefused.store(0);
    g_nStartsLeft.store(nStarts < 0 ? -1 : nStarts);
}

unsigned RefusedThreadStarts()
{
    return g_nRefused.load();
}

} // namespace tovra::fs
