/*
 * Window messages for progress reports: the few Windows calls that the conversion library and the
 * program share.
 *
 * On Windows this header includes <windows.h>, whose SendMessageA, Sleep and IsWindow are the real
 * ones, and adds the three calls below that make message targets (message-only windows there).
 * Elsewhere it declares a small stand-in of our own, implemented by the shared library
 * tovra_platform, so that the library and the program see one and the same set of live windows:
 *
 *   - A "window" is a message target made with CreateMessageWindow: a procedure and a pointer of
 * the caller's. Its handle stays unique for the life of the process; a destroyed handle is never
 *     given out again.
 *   - SendMessageA calls the target's procedure synchronously on the calling thread and gives back
 *     its answer; for a handle that is not (or no longer) a live window it gives 0 and calls
 * nothing.
 *   - Sleep(0) gives up the rest of the time slice (sched_yield); a thread that already yielded
 *     less than a millisecond ago is still within the slice it was given then, so the call returns
 *     at once. Sleep(n) sleeps n milliseconds.
 *
 * The stand-in compiles as C and as C++.
 */
#ifndef TOVRA_PLATFORM_WINDOW_MESSAGES_H
#define TOVRA_PLATFORM_WINDOW_MESSAGES_H

#ifdef _WIN32
#include <windows.h>

#ifdef __cplusplus
extern "C"
{
#endif

    /* The procedure of a message target: the compiler's default calling convention, like the
     * stand-in's, so that one function serves both systems. Windows' own WNDPROC is __stdcall on
     * x86. */
    typedef LRESULT (*TovraMessageProc)(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    /* Makes a message-only window of the calling thread whose procedure is proc; pUser is kept for
     * GetMessageWindowData. proc sees the messages from WM_USER on, which the program sends; the
     * system's own messages (creation, destruction and the rest) get the default handling. Returns
     * null when proc is null or no window can be made. */
    HWND CreateMessageWindow(TovraMessageProc proc, void* pUser);

    /* Destroys a window made by CreateMessageWindow, from the thread that made it. Returns TRUE
     * when hWnd was such a window. Later messages to the handle give 0. */
    BOOL DestroyMessageWindow(HWND hWnd);

    /* The pointer given to CreateMessageWindow, or null for a handle that is not such a window. */
    void* GetMessageWindowData(HWND hWnd);

#ifdef __cplusplus
}
#endif

#else

#include <stdint.h>

#if defined(TOVRA_PLATFORM_BUILDING)
#define TOVRA_PLATFORM_API __attribute__((visibility("default")))
#else
#define TOVRA_PLATFORM_API
#endif

#ifdef __cplusplus
extern "C"
{
#endif

    typedef struct TovraMessageWindow* HWND; /* opaque; never dereferenced by callers */
    typedef unsigned int UINT;
    typedef unsigned long DWORD;
    typedef int BOOL;
    typedef uintptr_t WPARAM;
    typedef intptr_t LPARAM;
    typedef intptr_t LRESULT;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define WM_USER 0x0400

    typedef LRESULT (*WNDPROC)(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    /* Sends a message to a live window: calls its procedure now and returns the procedure's answer.
     * Returns 0 without calling anything when hWnd is null or not a live window. */
    TOVRA_PLATFORM_API LRESULT SendMessageA(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    /* Sleep(0) yields the processor (at most once a millisecond per thread); any other value sleeps
     * that many milliseconds. */
    TOVRA_PLATFORM_API void Sleep(DWORD dwMilliseconds);

    /* Makes a message target whose procedure is proc; pUser is kept for GetMessageWindowData.
     * Returns null when proc is null or no handle can be made. */
    TOVRA_PLATFORM_API HWND CreateMessageWindow(WNDPROC proc, void* pUser);

    /* Destroys a target made by CreateMessageWindow. Returns TRUE when hWnd was a live window.
     * Later messages to the handle give 0. */
    TOVRA_PLATFORM_API BOOL DestroyMessageWindow(HWND hWnd);

    /* TRUE while hWnd is a live window. */
    TOVRA_PLATFORM_API BOOL IsWindow(HWND hWnd);

    /* The pointer given to CreateMessageWindow, or null for a handle that is not a live window. */
    TOVRA_PLATFORM_API void* GetMessageWindowData(HWND hWnd);

#ifdef __cplusplus
}
#endif

#endif /* _WIN32 */
#endif /* TOVRA_PLATFORM_WINDOW_MESSAGES_H */
