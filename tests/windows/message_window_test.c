/* The message targets of the platform layer on Windows (CreateMessageWindow and the rest), as the
 * program's logic uses them: made, messaged, destroyed, also from their own procedure, and
 * registered with libTovra for its progress reports.
 *
 *   tovra_windows_message_window REFERENCE WORK
 *
 * Prints one line per failed check; exit status 0 when all hold. */
#include "tovra/libTovra.h"
#include "tovra/platform/window_messages.h"

#include <stdio.h>
#include <string.h>

static int g_nFailures = 0;

#define CHECK(condition, what)                                                                     \
    do                                                                                             \
    {                                                                                              \
        if (!(condition))                                                                          \
        {                                                                                          \
            printf("FAILED %s\n", what);                                                           \
            ++g_nFailures;                                                                         \
        }                                                                                          \
    } while (0)

typedef struct
{
    int nCalls;
    int nSystemMessages; /* messages below WM_USER that reached the procedure */
    UINT uLastMsg;
    WPARAM nLastWParam;
    LRESULT nAnswer;
} Recorder;

static LRESULT RecordingProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    Recorder* pRecorder = (Recorder*)GetMessageWindowData(hWnd);
    (void)lParam;
    if (pRecorder == NULL)
    {
        return 0;
    }
    ++pRecorder->nCalls;
    if (uMsg < WM_USER)
    {
        ++pRecorder->nSystemMessages;
    }
    pRecorder->uLastMsg    = uMsg;
    pRecorder->nLastWParam = wParam;
    return pRecorder->nAnswer;
}

static LRESULT SelfDestroyingProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    (void)uMsg;
    (void)wParam;
    (void)lParam;
    return DestroyMessageWindow(hWnd) ? 7 : 0;
}

int main(int argc, char** argv)
{
    Recorder recorder;
    HWND hWnd, hSelf, hPlain;
    char szIn[MAX_PATH], szOut[MAX_PATH];
    if (argc != 3)
    {
        fprintf(stderr, "usage: tovra_windows_message_window REFERENCE WORK\n");
        return 2;
    }
    memset(&recorder, 0, sizeof recorder);
    recorder.nAnswer = 5;

    CHECK(CreateMessageWindow(NULL, &recorder) == NULL, "a target without a procedure was made");

    hWnd = CreateMessageWindow(RecordingProc, &recorder);
    CHECK(hWnd != NULL && IsWindow(hWnd), "no target was made");
    CHECK(GetMessageWindowData(hWnd) == &recorder, "GetMessageWindowData gave another pointer");
    CHECK(SendMessageA(hWnd, WM_USER + 7, 20, 0) == 5, "the procedure's answer did not come back");
    CHECK(recorder.nCalls == 1 && recorder.uLastMsg == WM_USER + 7 && recorder.nLastWParam == 20,
          "the procedure did not see the message once");

    /* The system's messages of creation and destruction never reach the procedure. */
    CHECK(DestroyMessageWindow(hWnd) == TRUE, "DestroyMessageWindow failed");
    CHECK(recorder.nSystemMessages == 0, "system messages reached the procedure");
    CHECK(!IsWindow(hWnd) && SendMessageA(hWnd, WM_USER + 7, 20, 0) == 0 &&
              GetMessageWindowData(hWnd) == NULL && DestroyMessageWindow(hWnd) == FALSE,
          "a destroyed target still answers");
    CHECK(recorder.nCalls == 1, "a destroyed target's procedure was called");

    /* A procedure may destroy its own window. */
    hSelf = CreateMessageWindow(SelfDestroyingProc, NULL);
    CHECK(SendMessageA(hSelf, WM_USER, 0, 0) == 7 && !IsWindow(hSelf),
          "a target that destroys itself");

    /* Windows that are not targets are left alone. */
    hPlain = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL);
    CHECK(hPlain != NULL && DestroyMessageWindow(hPlain) == FALSE && IsWindow(hPlain) &&
              GetMessageWindowData(hPlain) == NULL,
          "a window that is not a target was taken for one");
    DestroyWindow(hPlain);

    /* libTovra reports every line to a target, as to the program's window. */
    memset(&recorder, 0, sizeof recorder);
    recorder.nAnswer = 1;
    hWnd             = CreateMessageWindow(RecordingProc, &recorder);
    snprintf(szIn, sizeof szIn, "%s\\in\\qx3\\vyn_den1.qx3", argv[1]);
    snprintf(szOut, sizeof szOut, "%s\\vyn_den1.qx2", argv[2]);
    CHECK(SetProgressMessage(hWnd, WM_USER + 100) == hWnd, "SetProgressMessage");
    CHECK(ConvertQx3ToQx2(-1, szIn, szOut) == 1, "the conversion failed");
    CHECK(recorder.nCalls == 40 && recorder.uLastMsg == WM_USER + 100 && recorder.nLastWParam == 40,
          "the 40 lines were not reported");
    SetProgressMessage(NULL, 0);
    DestroyMessageWindow(hWnd);

    if (g_nFailures == 0)
    {
        printf("ok\n");
    }
    return g_nFailures == 0 ? 0 : 1;
}
