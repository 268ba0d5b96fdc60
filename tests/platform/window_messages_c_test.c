/* The stand-in's header compiles as C; this makes and messages a window from C code. */
#include "tovra/platform/window_messages.h"

static LRESULT DoubleIt(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    (void)hWnd;
    (void)lParam;
    return (LRESULT)(uMsg + wParam * 2u);
}

int TovraPlatformRoundTripFromC(void);

int TovraPlatformRoundTripFromC(void)
{
    HWND hWnd     = CreateMessageWindow(DoubleIt, 0);
    LRESULT nSent = SendMessageA(hWnd, 1, 20, 0);
    BOOL bGone    = DestroyMessageWindow(hWnd);
    return hWnd != 0 && nSent == 41 && bGone == TRUE && SendMessageA(hWnd, 1, 20, 0) == 0;
}
