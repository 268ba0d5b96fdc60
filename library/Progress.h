// The line-progress registration of the exports: one window and one message number for the whole
// process, set by SetProgressMessage, and the report that sends the message to that window.
#ifndef TOVRA_LIBRARY_PROGRESS_H
#define TOVRA_LIBRARY_PROGRESS_H

#include "tovra/platform/window_messages.h"

#include <cstdint>

namespace tovra
{

// Both 0 when the library is loaded; only SetProgressMessage changes them.
void SetProgressRegistration(HWND hWnd, UINT nMsg);

// Nonzero to go on, 0 to stop. Sends nothing and gives 1 while no window or no message number is
// registered; otherwise gives up the rest of the time slice and sends the message synchronously
// (wParam the line number, lParam the estimate) and gives its answer.
[[nodiscard]] LRESULT ReportProgress(std::uint64_t nLine, std::uint32_t nEstimate);

} // namespace tovra

#endif // TOVRA_LIBRARY_PROGRESS_H
