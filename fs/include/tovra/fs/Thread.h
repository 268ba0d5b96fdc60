// StartThread: starts a thread where the caller can do without it. std::thread's constructor
// throws std::system_error when the system refuses a thread (EAGAIN: the process is at its limit
// of threads, or out of memory); left alone, that ends the process. Callers that spread work over
// threads start them through here and, when a start fails, go on with the threads they have (at
// least their own), which gives the same result, only later.
#pragma once

#include <functional>
#include <thread>
#include <vector>

namespace tovra::fs
{

// Appends a thread running fn to threads. False, and threads unchanged, when the system refuses it.
bool StartThread(std::vector<std::thread>& threads, std::function<void()> fn);

// For tests: after nStarts more threads, every start is refused as the system refuses one at its
// limit. A negative count lifts the limit (the default).
void LimitThreadStarts(int nStarts);

// For tests: how many starts were refused since the last LimitThreadStarts.
unsigned RefusedThreadStarts();

} // namespace tovra::fs
