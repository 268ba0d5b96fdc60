/* libTovra.dll as a Windows caller sees it: loaded at run time, its exports found by name and by
 * ordinal, progress sent to a real (hidden) window of the calling thread whose message loop runs
 * the conversions, and the files it writes.
 *
 *   tovra_windows_contract DLL WORK REFERENCE [CASE]
 *
 * DLL is the library's path, WORK an empty scratch folder, REFERENCE the folder made by
 * MakeReference.cmake (inputs and what the build machine's own library made of them). With CASE
 * only that case runs. Every case prints one line, "ok", "skipped" or "FAILED" and why; the exit
 * status is 0 when none failed, 77 when none failed and all were skipped. */
#include "tovra/libTovra.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

/* Both conversions share this shape: a type index, or -1 to go by the file name, then the QX3
   path, then the QX2 path. The order of the paths stays the same in both directions, so the output
   comes first for QX3 and last for QX2. */
typedef int(TOVRA_CALL* ConvertFn)(int, const char*, const char*);
typedef HWND(TOVRA_CALL* SetProgressFn)(HWND, UINT);

#define kProgressMessage (WM_USER + 100)
#define kRunMessage (WM_APP + 1)
#define kMaxRecorded 64

/* A key's position is its type index, which the cases pass as a number: ket5 is 2 and uma is 14.
   Reordering the list would not break the loop over it, but those numbers would no longer match. */
static const char* const kKeys[] = {"kis",  "kyu", "ket5", "ket",  "syu",  "den1", "den2", "sei1",
                                    "sei2", "ods", "kod",  "com1", "tok1", "tok2", "uma"};

/* ---- what the run knows ---- */

static const char* g_pszDll;
static const char* g_pszWork;
static const char* g_pszReference;
static HMODULE g_hLibrary;
static ConvertFn g_pToQx3;
static ConvertFn g_pToQx2;
static SetProgressFn g_pSetProgress;

static const char* g_pszCase;
static int g_nCaseFailures;
static int g_bSkipped; /* the case could not run here */
static int g_nSkippedCases;
static int g_nFailedCases;

/* Counts a failure of the running case and prints its reason. The first one also prints the case's
   FAILED line, so a case with three failures gives one heading and three indented reasons. It does
   not leave the case; the code after it goes on. */
static void Fail(const char* pszFormat, ...)
{
    va_list args;
    if (g_nCaseFailures++ == 0)
    {
        printf("FAILED %s\n", g_pszCase);
    }
    printf("    ");
    va_start(args, pszFormat);
    vprintf(pszFormat, args);
    va_end(args);
    printf("\n");
}

/* The do/while wrapper makes the macro a single statement, usable before an else. The message
   arguments are evaluated only when the condition is false. */
#define CHECK(condition, ...)                                                                      \
    do                                                                                             \
    {                                                                                              \
        if (!(condition))                                                                          \
        {                                                                                          \
            Fail(__VA_ARGS__);                                                                     \
        }                                                                                          \
    } while (0)

/* ---- files ---- */

typedef struct
{
    char* pData;
    long nSize; /* -1: the file cannot be read */
} FileBytes;

/* Reads a whole file into memory that the caller frees. When the file cannot be opened or read in
   full, the data is NULL and the size -1, which keeps an unreadable file apart from an empty one
   of size 0. */
static FileBytes ReadBytes(const char* pszPath)
{
    FileBytes bytes = {NULL, -1};
    FILE* pFile     = fopen(pszPath, "rb");
    if (pFile == NULL)
    {
        return bytes;
    }
    fseek(pFile, 0, SEEK_END);
    bytes.nSize = ftell(pFile);
    fseek(pFile, 0, SEEK_SET);
    /* The extra byte makes the request non-zero for an empty file, so a NULL here means that
       memory ran out. The data gets no terminating zero; use nSize for its length. */
    bytes.pData = (char*)malloc((size_t)bytes.nSize + 1);
    if (bytes.pData == NULL ||
        fread(bytes.pData, 1, (size_t)bytes.nSize, pFile) != (size_t)bytes.nSize)
    {
        free(bytes.pData);
        bytes.pData = NULL;
        bytes.nSize = -1;
    }
    fclose(pFile);
    return bytes;
}

static int WriteBytes(const char* pszPath, const char* pData, size_t nSize)
{
    FILE* pFile = fopen(pszPath, "wb");
    int bOk     = 0;
    if (pFile != NULL)
    {
        bOk = fwrite(pData, 1, nSize, pFile) == nSize;
        /* fclose stands first so that the file is closed even after a short write. Its result
           counts because buffered data may reach the disk only then. */
        bOk = fclose(pFile) == 0 && bOk;
    }
    return bOk;
}

/* True for a folder as well as for a file, since only the presence of attributes is tested. */
static int Exists(const char* pszPath)
{
    return GetFileAttributesA(pszPath) != INVALID_FILE_ATTRIBUTES;
}

/* A path in the case's own folder under WORK. */
static const char* WorkPath(char* pszBuffer, size_t nSize, const char* pszName)
{
    snprintf(pszBuffer, nSize, "%s\\%s\\%s", g_pszWork, g_pszCase, pszName);
    return pszBuffer;
}

/* pszFormat is a path below REFERENCE with one %s for the key: "in\\qx2\\vyn_%s.qx2" with "uma"
   gives in\qx2\vyn_uma.qx2. The result stands in the caller's buffer, so two paths needed at once
   take two buffers. */
static const char* ReferencePath(char* pszBuffer, size_t nSize, const char* pszFormat,
                                 const char* pszKey)
{
    char szName[256];
    snprintf(szName, sizeof szName, pszFormat, pszKey);
    snprintf(pszBuffer, nSize, "%s\\%s", g_pszReference, szName);
    return pszBuffer;
}

/* Compares the file at pszActual with the one at pszExpected, byte for byte. */
static void CheckSameBytes(const char* pszActual, const char* pszExpected)
{
    FileBytes actual   = ReadBytes(pszActual);
    FileBytes expected = ReadBytes(pszExpected);
    CHECK(expected.nSize >= 0, "cannot read %s", pszExpected);
    CHECK(actual.nSize >= 0, "cannot read %s", pszActual);
    if (actual.nSize >= 0 && expected.nSize >= 0)
    {
        if (actual.nSize != expected.nSize)
        {
            Fail("%s: %ld bytes, the reference %s has %ld", pszActual, actual.nSize, pszExpected,
                 expected.nSize);
        }
        else if (memcmp(actual.pData, expected.pData, (size_t)actual.nSize) != 0)
        {
            long i = 0;
            /* Needs no bound: the sizes are equal and memcmp has found a difference, so the loop
               stops inside the data. The position it reports counts from 0. */
            while (actual.pData[i] == expected.pData[i])
            {
                ++i;
            }
            Fail("%s differs from %s first at byte %ld", pszActual, pszExpected, i);
        }
    }
    free(actual.pData);
    free(expected.pData);
}

/* ---- the progress window ---- */

typedef struct
{
    int nMessages;
    WPARAM line[kMaxRecorded];
    LPARAM estimate[kMaxRecorded];
    int bOtherThread;  /* a message arrived on another thread */
    int bOutOfOrder;   /* the lines were not 1, 2, 3, ... */
    WPARAM nStopAt;    /* answer 0 to this line; 0: never */
    DWORD nThread;     /* the thread that made the window */
    int bInConversion; /* a conversion call is running */
    int bOutsideCall;  /* a message came when no conversion was running */
} ProgressLog;

static ProgressLog g_log;

static void ResetLog(WPARAM nStopAt)
{
    memset(&g_log, 0, sizeof g_log);
    g_log.nStopAt = nStopAt;
    g_log.nThread = GetCurrentThreadId();
}

static LRESULT CALLBACK ProgressWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

static HWND MakeProgressWindow(void)
{
    static ATOM atom;
    /* A window class can be registered only once per process, and this function is called by main
       and again by a case, so the atom is kept. If registration fails it stays 0, the window is
       not created and the caller gets NULL. */
    if (atom == 0)
    {
        WNDCLASSA windowClass;
        memset(&windowClass, 0, sizeof windowClass);
        windowClass.lpfnWndProc   = ProgressWindowProc;
        windowClass.hInstance     = GetModuleHandleA(NULL);
        windowClass.lpszClassName = "TovraContractProgress";
        atom                      = RegisterClassA(&windowClass);
    }
    /* A top-level window that is never shown, like a dialog before it appears. */
    return CreateWindowExA(0, "TovraContractProgress", "progress", WS_OVERLAPPEDWINDOW,
                           CW_USEDEFAULT, CW_USEDEFAULT, 200, 100, NULL, NULL,
                           GetModuleHandleA(NULL), NULL);
}

/* ---- the cases ---- */

static void CaseExportsByNameAndOrdinal(void)
{
    /* The order is the ordinal order: the loop expects name i at ordinal i + 1, so ConvertQx2ToQx3
       at 1 and SetProgressMessage at 3. */
    static const char* const kNames[] = {"ConvertQx2ToQx3", "ConvertQx3ToQx2",
                                         "SetProgressMessage"};
    HMODULE hByName                   = GetModuleHandleA("libTovra.dll");
    int i;
    CHECK(hByName == g_hLibrary, "the library is not known by its file name libTovra.dll");
    for (i = 0; i < 3; ++i)
    {
        FARPROC pByName    = GetProcAddress(g_hLibrary, kNames[i]);
        FARPROC pByOrdinal = GetProcAddress(g_hLibrary, MAKEINTRESOURCEA(i + 1));
        CHECK(pByName != NULL, "%s is not exported by name", kNames[i]);
        CHECK(pByOrdinal == pByName, "ordinal %d is not %s", i + 1, kNames[i]);
    }
    CHECK(GetProcAddress(g_hLibrary, MAKEINTRESOURCEA(4)) == NULL, "an export at ordinal 4");
    /* On 32-bit Windows a stdcall function with three 4-byte arguments is decorated with @12,
       since 3 * 4 = 12. Callers look for the plain names, so neither decorated spelling may be
       found. */
    CHECK(GetProcAddress(g_hLibrary, "ConvertQx2ToQx3@12") == NULL &&
              GetProcAddress(g_hLibrary, "_ConvertQx2ToQx3@12") == NULL,
          "a decorated name is exported");
}

static void CaseVersionResource(void)
{
    DWORD nHandle = 0;
    DWORD nSize   = GetFileVersionInfoSizeA(g_pszDll, &nHandle);
    void* pInfo;
    VS_FIXEDFILEINFO* pFixed = NULL;
    UINT nFixed              = 0;
    char* pszText            = NULL;
    UINT nText               = 0;
    CHECK(nSize != 0, "no version resource (error %lu)", GetLastError());
    if (nSize == 0)
    {
        return;
    }
    pInfo = malloc(nSize);
    /* The calls build on each other from left to right: the block is loaded first and only then
       searched. pFixed and pszText point into pInfo, so the block is freed after the last check
       that uses them. */
    if (pInfo == NULL || !GetFileVersionInfoA(g_pszDll, 0, nSize, pInfo) ||
        !VerQueryValueA(pInfo, "\\", (void**)&pFixed, &nFixed) || nFixed < sizeof *pFixed)
    {
        Fail("the version resource cannot be read");
        free(pInfo);
        return;
    }
    /* MAKELONG takes the low word first, so MAKELONG(0, 1) is 1.0 and MAKELONG(2600, 2710) is
       2710.2600, which together read 1.0.2710.2600. */
    CHECK(pFixed->dwFileVersionMS == MAKELONG(0, 1) &&
              pFixed->dwFileVersionLS == MAKELONG(2600, 2710),
          "file version %u.%u.%u.%u, expected 1.0.2710.2600", HIWORD(pFixed->dwFileVersionMS),
          LOWORD(pFixed->dwFileVersionMS), HIWORD(pFixed->dwFileVersionLS),
          LOWORD(pFixed->dwFileVersionLS));
    CHECK(pFixed->dwProductVersionMS == MAKELONG(0, 1) &&
              pFixed->dwProductVersionLS == MAKELONG(0, 4),
          "product version %u.%u.%u.%u, expected 1.0.4.0", HIWORD(pFixed->dwProductVersionMS),
          LOWORD(pFixed->dwProductVersionMS), HIWORD(pFixed->dwProductVersionLS),
          LOWORD(pFixed->dwProductVersionLS));
    CHECK(pFixed->dwFileType == VFT_DLL, "file type %lu is not a DLL", pFixed->dwFileType);
    /* The string is looked up in the one block with this language and code page, so the same text
       stored under another block counts as missing. */
    if (VerQueryValueA(pInfo, "\\StringFileInfo\\041104B0\\FileVersion", (void**)&pszText, &nText))
    {
        CHECK(strcmp(pszText, "1.0.2710.2600") == 0, "FileVersion text \"%s\"", pszText);
    }
    else
    {
        Fail("no FileVersion text");
    }
    free(pInfo);
}

/* Converts the uma QX2 reference input to QX3 with the progress window registered and checks the
 * messages against the input's lines. nStopAt: the line whose message is answered with 0. */
static void ConvertWithWindow(HWND hWnd, WPARAM nStopAt, int* pnResult, int* pnLines,
                              LPARAM* pnEstimate)
{
    char szIn[MAX_PATH], szOut[MAX_PATH];
    FileBytes input;
    long i, nFirstLine = 0;
    ReferencePath(szIn, sizeof szIn, "in\\qx2\\vyn_%s.qx2", "uma");
    WorkPath(szOut, sizeof szOut, "vyn_uma.qx3");
    input    = ReadBytes(szIn);
    *pnLines = 0;
    /* Counts line ends, so a last line without one is not counted. The length of the first line
       includes its line end. An unreadable input has size -1, skips the loop and leaves the line
       count and the estimate at 0. */
    for (i = 0; i < input.nSize; ++i)
    {
        if (input.pData[i] == '\n')
        {
            if (*pnLines == 0)
            {
                nFirstLine = i + 1;
            }
            ++*pnLines;
        }
    }
    free(input.pData);
    *pnEstimate = nFirstLine != 0 ? (LPARAM)(input.nSize / nFirstLine) : 0;

    /* The library keeps this registration after the call, so it also holds for later conversions
       until another SetProgressMessage replaces it. */
    CHECK(g_pSetProgress(hWnd, kProgressMessage) == hWnd, "SetProgressMessage gave another handle");
    ResetLog(nStopAt);
    /* The flag is set only around the call. The window procedure reads it to notice a message that
       arrives before the conversion starts or after it has returned. */
    g_log.bInConversion = 1;
    *pnResult           = g_pToQx3(-1, szOut, szIn);
    g_log.bInConversion = 0;
}

static void CaseProgressMessages(HWND hWnd)
{
    int nResult, nLines, i;
    LPARAM nEstimate;
    char szOut[MAX_PATH], szExpected[MAX_PATH];
    ConvertWithWindow(hWnd, 0, &nResult, &nLines, &nEstimate);
    CHECK(nResult == 1, "the conversion gave %d", nResult);
    /* More than one line is needed for the order to mean anything, and no more than kMaxRecorded
       so that every estimate fits in the log. */
    CHECK(nLines > 1 && nLines <= kMaxRecorded, "the input has %d lines", nLines);
    CHECK(g_log.nMessages == nLines, "%d messages for %d lines", g_log.nMessages, nLines);
    CHECK(!g_log.bOutOfOrder, "the line numbers are not 1, 2, 3, ...");
    CHECK(!g_log.bOtherThread, "a message arrived on another thread");
    CHECK(!g_log.bOutsideCall, "a message arrived outside the conversion call");
    for (i = 0; i < g_log.nMessages && i < kMaxRecorded; ++i)
    {
        /* Every message carries the same estimate, the input size divided by the length of the
           first line. An input of 1000 bytes whose first line takes 100 gives 10 each time. */
        CHECK(g_log.estimate[i] == nEstimate, "line %d: estimate %ld, expected %ld", i + 1,
              (long)g_log.estimate[i], (long)nEstimate);
    }
    CheckSameBytes(
        WorkPath(szOut, sizeof szOut, "vyn_uma.qx3"),
        ReferencePath(szExpected, sizeof szExpected, "expected\\qx3\\vyn_%s.qx3", "uma"));
}

static void CaseStopByAnsweringZero(HWND hWnd)
{
    int nResult, nLines;
    LPARAM nEstimate;
    char szOut[MAX_PATH], szExpected[MAX_PATH];
    FileBytes output, expected;
    long i, nKept = 0;
    int nLinesKept = 0;

    ConvertWithWindow(hWnd, 3, &nResult, &nLines, &nEstimate);
    CHECK(nResult == 1, "a conversion stopped by the window gave %d", nResult);
    CHECK(g_log.nMessages == 3, "%d messages after answering 0 to line 3", g_log.nMessages);
    output = ReadBytes(WorkPath(szOut, sizeof szOut, "vyn_uma.qx3"));
    expected =
        ReadBytes(ReferencePath(szExpected, sizeof szExpected, "expected\\qx3\\vyn_%s.qx3", "uma"));
    /* Finds where the second line of the full output ends. With lines of 100 bytes nKept becomes
       200, and the stopped output must be exactly those bytes. */
    for (i = 0; i < expected.nSize && nLinesKept < 2; ++i)
    {
        if (expected.pData[i] == '\n')
        {
            ++nLinesKept;
            nKept = i + 1;
        }
    }
    /* The sizes are compared first, so memcmp runs only when both buffers hold at least nKept
       bytes. An unreadable output has size -1, which never equals nKept. */
    CHECK(output.nSize == nKept && expected.nSize >= nKept &&
              memcmp(output.pData, expected.pData, (size_t)nKept) == 0,
          "the output is not the first two lines (%ld bytes, expected %ld)", output.nSize, nKept);
    free(output.pData);
    free(expected.pData);

    ConvertWithWindow(hWnd, 1, &nResult, &nLines, &nEstimate);
    output = ReadBytes(szOut);
    CHECK(nResult == 1 && g_log.nMessages == 1 && output.nSize == 0,
          "answering 0 to line 1: result %d, %d messages, output of %ld bytes", nResult,
          g_log.nMessages, output.nSize);
    free(output.pData);
}

static void CaseNoWindowOrDestroyedWindow(void)
{
    char szIn[MAX_PATH], szOut[MAX_PATH];
    FileBytes output;
    HWND hGone = MakeProgressWindow();
    int nResult;
    ReferencePath(szIn, sizeof szIn, "in\\qx3\\vyn_%s.qx3", "kis");
    WorkPath(szOut, sizeof szOut, "vyn_kis.qx2");

    /* Reports off: nothing is sent and the whole input is converted. */
    g_pSetProgress(NULL, 0);
    ResetLog(0);
    nResult = g_pToQx2(-1, szIn, szOut);
    CHECK(nResult == 1 && g_log.nMessages == 0, "with no window: result %d, %d messages", nResult,
          g_log.nMessages);
    output = ReadBytes(szOut);
    CHECK(output.nSize > 0, "with no window the output is empty");
    free(output.pData);

    /* A window destroyed since its registration answers nothing (0): every conversion stops
     * before its first line, with an empty output, until the next registration. */
    CHECK(hGone != NULL, "no window (error %lu)", GetLastError());
    g_pSetProgress(hGone, kProgressMessage);
    /* Destroying this window does not end the message loop, because the window procedure posts the
       quit message only after running the cases. */
    DestroyWindow(hGone);
    ResetLog(0);
    nResult = g_pToQx2(-1, szIn, szOut);
    output  = ReadBytes(szOut);
    CHECK(nResult == 1 && output.nSize == 0,
          "with a destroyed window: result %d, output of %ld bytes", nResult, output.nSize);
    free(output.pData);
    /* Puts the library back to no reports. With the dead window still registered, the conversions
       of the later cases would stop with empty output. */
    g_pSetProgress(NULL, 0);
}

static void CaseInputEqualsOutput(void)
{
    char szIn[MAX_PATH], szPath[MAX_PATH], szOther[MAX_PATH];
    FileBytes before, after;
    int nResult;
    ReferencePath(szIn, sizeof szIn, "in\\qx3\\vyn_%s.qx3", "uma");
    /* These bytes serve twice: as the content of the file under test and as what it must still
       hold after the refused calls. */
    before = ReadBytes(szIn);
    WorkPath(szPath, sizeof szPath, "vyn_uma.qx3");
    CHECK(WriteBytes(szPath, before.pData, (size_t)before.nSize), "cannot write %s", szPath);

    /* The same name, and another name of the same file (other case, "." and forward slashes),
     * which only the file system can tell is the same file. */
    nResult = g_pToQx2(-1, szPath, szPath);
    CHECK(nResult == 0, "converting a file onto itself gave %d", nResult);
    /* Only the spelling differs from szPath, so comparing the two strings would not show that they
       name one file. */
    snprintf(szOther, sizeof szOther, "%s/%s/./VYN_UMA.QX3", g_pszWork, g_pszCase);
    nResult = g_pToQx2(-1, szPath, szOther);
    CHECK(nResult == 0, "converting a file onto itself under another name gave %d", nResult);
    /* Type 14 is uma, given as a number here, so the refusal is checked with an explicit type and
       in the other direction too. */
    nResult = g_pToQx3(14, szOther, szPath);
    CHECK(nResult == 0, "converting a file onto itself to QX3 gave %d", nResult);

    after = ReadBytes(szPath);
    CHECK(after.nSize == before.nSize &&
              memcmp(after.pData, before.pData, (size_t)before.nSize) == 0,
          "the file was changed: %ld bytes, before %ld", after.nSize, before.nSize);
    free(before.pData);
    free(after.pData);
}

static void CaseMissingInput(void)
{
    char szIn[MAX_PATH], szOut[MAX_PATH];
    int nResult;
    /* Nothing writes this file: the case's folder is new and the input is only named, never made. */
    WorkPath(szIn, sizeof szIn, "vyn_uma.qx2");
    WorkPath(szOut, sizeof szOut, "vyn_uma.qx3");
    nResult = g_pToQx3(-1, szOut, szIn);
    CHECK(nResult == 0, "a missing input gave %d", nResult);
    /* A return of 0 is not enough. The output must not have been created either, unlike a
       conversion stopped by the window, which leaves a file behind. */
    CHECK(!Exists(szOut), "a missing input left an output file");
}

static void CaseKet5ToQx3IsRefused(void)
{
    char szIn[MAX_PATH], szOut[MAX_PATH];
    int nResult;
    ReferencePath(szIn, sizeof szIn, "in\\qx2\\vyn_%s.qx2", "ket5");
    WorkPath(szOut, sizeof szOut, "vyn_ket5.qx3");
    /* Tried twice because the type can come from two places: -1 takes it from the file name, and 2
       is the index of ket5 in kKeys. Both ways must refuse before an output file is made. */
    nResult = g_pToQx3(-1, szOut, szIn);
    CHECK(nResult == 0, "ket5 to QX3 by name gave %d", nResult);
    nResult = g_pToQx3(2, szOut, szIn);
    CHECK(nResult == 0, "ket5 to QX3 by index gave %d", nResult);
    CHECK(!Exists(szOut), "ket5 to QX3 left an output file");
}

/* Every type both ways, and the file of odd lines, give what the build machine's library gave. */
static void CaseFifteenTypesAsOnTheBuildMachine(void)
{
    char szIn[MAX_PATH], szOut[MAX_PATH], szExpected[MAX_PATH], szName[64];
    size_t i;
    for (i = 0; i < sizeof kKeys / sizeof kKeys[0]; ++i)
    {
        /* ket5 is the one type without a conversion to QX3. It still converts to QX2, so only the
           first half of the loop treats it differently. */
        const int bKet5 = strcmp(kKeys[i], "ket5") == 0;
        int nResult;
        snprintf(szName, sizeof szName, "vyn_%s.qx3", kKeys[i]);
        /* The two path helpers fill different buffers, so it does not matter which argument is
           evaluated first. szOut is then used again for the comparison. */
        nResult = g_pToQx3(-1, WorkPath(szOut, sizeof szOut, szName),
                           ReferencePath(szIn, sizeof szIn, "in\\qx2\\vyn_%s.qx2", kKeys[i]));
        if (bKet5)
        {
            CHECK(nResult == 0, "ket5 to QX3 gave %d", nResult);
        }
        else
        {
            CHECK(nResult == 1, "%s to QX3 gave %d", kKeys[i], nResult);
            CheckSameBytes(szOut, ReferencePath(szExpected, sizeof szExpected,
                                                "expected\\qx3\\vyn_%s.qx3", kKeys[i]));
        }
        snprintf(szName, sizeof szName, "vyn_%s.qx2", kKeys[i]);
        nResult = g_pToQx2(-1, ReferencePath(szIn, sizeof szIn, "in\\qx3\\vyn_%s.qx3", kKeys[i]),
                           WorkPath(szOut, sizeof szOut, szName));
        CHECK(nResult == 1, "%s to QX2 gave %d", kKeys[i], nResult);
        CheckSameBytes(szOut, ReferencePath(szExpected, sizeof szExpected,
                                            "expected\\qx2\\vyn_%s.qx2", kKeys[i]));
    }
    /* The name vyn_odd.qx3 contains none of the keys, so the type is given as 14. The format holds
       only the folder, and the whole file name goes in as the key. */
    CHECK(g_pToQx2(14, ReferencePath(szIn, sizeof szIn, "in\\odd\\%s", "vyn_odd.qx3"),
                   WorkPath(szOut, sizeof szOut, "vyn_odd.qx3.qx2")) == 1,
          "the odd lines did not convert");
    CheckSameBytes(szOut, ReferencePath(szExpected, sizeof szExpected, "expected\\odd\\%s",
                                        "vyn_odd.qx3.qx2"));
}

/* Paths reach the DLL as text in the system code page. Under code page 932 a folder named ソース
 * (whose ソ ends in the byte 0x5C, the code of '\\') works, and the same name in UTF-8 does not
 * reach the file. Skipped under another code page. */
static void CaseSystemCodePagePath(void)
{
    /* ソース in code page 932, and in UTF-8 */
    static const char kFolderCp932[] = "\x83\x5c\x81\x5b\x83\x58";
    /* Read under code page 932 these bytes spell a different name, and no folder of that name is
       made, so the conversion must return 0. */
    static const char kFolderUtf8[]  = "\xe3\x82\xbd\xe3\x83\xbc\xe3\x82\xb9";
    char szFolder[MAX_PATH], szIn[MAX_PATH], szOut[MAX_PATH], szUtf8In[MAX_PATH];
    char szUtf8Out[MAX_PATH], szReference[MAX_PATH], szExpected[MAX_PATH];
    FileBytes input;
    if (GetACP() != 932)
    {
        /* The case prints its own line with the reason; RunCases only counts a skipped case and
           prints nothing more for it. */
        g_bSkipped = 1;
        printf("skipped %s: the system code page is %u, not 932\n", g_pszCase, GetACP());
        return;
    }
    WorkPath(szFolder, sizeof szFolder, kFolderCp932);
    /* Fails when the folder is already there, so a WORK folder left over from an earlier run makes
       this case fail. */
    CHECK(CreateDirectoryA(szFolder, NULL), "cannot make the folder (error %lu)", GetLastError());
    snprintf(szIn, sizeof szIn, "%s\\vyn_uma.qx2", szFolder);
    snprintf(szOut, sizeof szOut, "%s\\vyn_uma.qx3", szFolder);
    input = ReadBytes(ReferencePath(szReference, sizeof szReference, "in\\qx2\\vyn_%s.qx2", "uma"));
    CHECK(input.nSize > 0 && WriteBytes(szIn, input.pData, (size_t)input.nSize), "cannot write %s",
          szIn);
    free(input.pData);
    CHECK(g_pToQx3(-1, szOut, szIn) == 1, "the conversion under a code page 932 path failed");
    CheckSameBytes(
        szOut, ReferencePath(szExpected, sizeof szExpected, "expected\\qx3\\vyn_%s.qx3", "uma"));

    snprintf(szUtf8In, sizeof szUtf8In, "%s\\%s\\%s\\vyn_uma.qx2", g_pszWork, g_pszCase,
             kFolderUtf8);
    snprintf(szUtf8Out, sizeof szUtf8Out, "%s\\%s\\%s\\vyn_uma.qx3", g_pszWork, g_pszCase,
             kFolderUtf8);
    CHECK(g_pToQx3(-1, szUtf8Out, szUtf8In) == 0, "a UTF-8 path reached the file");
}

/* ---- the run: every case from the message loop, as the program's timer would ---- */

typedef struct
{
    const char* pszName;
    void (*pRun)(void);
    /* Each entry sets exactly one of the two functions. This one is for cases that need the
       progress window, and RunCases calls it whenever pRun is NULL. */
    void (*pRunWithWindow)(HWND);
} Case;

/* Names double as the CASE argument and as folder names under WORK, so they must be unique and
   valid in a path. The order matters where the library keeps state: NoWindowOrDestroyedWindow
   follows the two window cases and ends with reports off, so the conversions after it run without
   the window. */
static const Case kCases[] = {
    {        "ExportsByNameAndOrdinal",         CaseExportsByNameAndOrdinal,                    NULL},
    {                "VersionResource",                 CaseVersionResource,                    NULL},
    {               "ProgressMessages",                                NULL,    CaseProgressMessages},
    {            "StopByAnsweringZero",                                NULL, CaseStopByAnsweringZero},
    {      "NoWindowOrDestroyedWindow",       CaseNoWindowOrDestroyedWindow,                    NULL},
    {              "InputEqualsOutput",               CaseInputEqualsOutput,                    NULL},
    {                   "MissingInput",                    CaseMissingInput,                    NULL},
    {             "Ket5ToQx3IsRefused",              CaseKet5ToQx3IsRefused,                    NULL},
    {"FifteenTypesAsOnTheBuildMachine", CaseFifteenTypesAsOnTheBuildMachine,                    NULL},
    {             "SystemCodePagePath",              CaseSystemCodePagePath,                    NULL},
};

static const char* g_pszOnly;
static int g_nCasesRun;

/* Runs the chosen cases in table order and keeps the totals for main. A case reports only through
   the globals: Fail raises g_nCaseFailures and a skip sets g_bSkipped, so both are reset before
   each case. */
static void RunCases(HWND hWnd)
{
    size_t i;
    for (i = 0; i < sizeof kCases / sizeof kCases[0]; ++i)
    {
        char szFolder[MAX_PATH];
        if (g_pszOnly != NULL && strcmp(g_pszOnly, kCases[i].pszName) != 0)
        {
            continue;
        }
        g_pszCase       = kCases[i].pszName;
        g_nCaseFailures = 0;
        g_bSkipped      = 0;
        snprintf(szFolder, sizeof szFolder, "%s\\%s", g_pszWork, g_pszCase);
        /* The result is ignored because a folder that already exists will do. The cases write into
           it through WorkPath, so it has to be there before they run. */
        CreateDirectoryA(szFolder, NULL);
        if (kCases[i].pRun != NULL)
        {
            kCases[i].pRun();
        }
        else
        {
            kCases[i].pRunWithWindow(hWnd);
        }
        /* A failure outweighs a skip: a case that failed a check and then set the flag is counted
           as failed. */
        if (g_nCaseFailures == 0 && g_bSkipped)
        {
            ++g_nSkippedCases;
        }
        else if (g_nCaseFailures == 0)
        {
            printf("ok     %s\n", g_pszCase);
        }
        else
        {
            ++g_nFailedCases;
        }
        ++g_nCasesRun;
        /* Flushed after each case so that the lines of finished cases are not lost if a later one
           crashes the process. */
        fflush(stdout);
    }
}

/* Serves two messages of the test and leaves the rest to Windows. The run message starts the
   cases, and their conversions send progress messages back to this same function while that first
   call is still active, so it is entered again from within. */
static LRESULT CALLBACK ProgressWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == kProgressMessage)
    {
        if (GetCurrentThreadId() != g_log.nThread)
        {
            g_log.bOtherThread = 1;
        }
        if (!g_log.bInConversion)
        {
            g_log.bOutsideCall = 1;
        }
        /* Lines count from 1 and nMessages still holds the count before this message, so the first
           message must carry 1 and the fourth 4. */
        if (wParam != (WPARAM)g_log.nMessages + 1)
        {
            g_log.bOutOfOrder = 1;
        }
        /* Only the first kMaxRecorded messages are stored, while the counter below goes on. A loop
           over the log must therefore stop at both limits. */
        if (g_log.nMessages < kMaxRecorded)
        {
            g_log.line[g_log.nMessages]     = wParam;
            g_log.estimate[g_log.nMessages] = lParam;
        }
        ++g_log.nMessages;
        /* The answer decides whether the conversion goes on: 0 stops it, 1 continues. A stop line
           of 0 never matches, as it is tested first. */
        return g_log.nStopAt != 0 && wParam == g_log.nStopAt ? 0 : 1;
    }
    if (uMsg == kRunMessage)
    {
        RunCases(hWnd);
        /* Ends the loop in main once this handler has returned, after all chosen cases are done. */
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

int main(int argc, char** argv)
{
    HWND hWnd;
    MSG msg;
    FARPROC pProc;
    if (argc < 4 || argc > 5)
    {
        fprintf(stderr, "usage: tovra_windows_contract DLL WORK REFERENCE [CASE]\n");
        return 2;
    }
    g_pszDll       = argv[1];
    g_pszWork      = argv[2];
    g_pszReference = argv[3];
    /* NULL makes RunCases take every case; otherwise the name must match exactly, including upper
       and lower case. */
    g_pszOnly      = argc == 5 ? argv[4] : NULL;

    g_hLibrary = LoadLibraryA(g_pszDll);
    if (g_hLibrary == NULL)
    {
        fprintf(stderr, "LoadLibrary %s failed: error %lu\n", g_pszDll, GetLastError());
        return 1;
    }
    /* Function pointers through FARPROC: the calling convention is the header's. */
    pProc = GetProcAddress(g_hLibrary, "ConvertQx2ToQx3");
    memcpy(&g_pToQx3, &pProc, sizeof pProc);
    pProc = GetProcAddress(g_hLibrary, "ConvertQx3ToQx2");
    memcpy(&g_pToQx2, &pProc, sizeof pProc);
    pProc = GetProcAddress(g_hLibrary, "SetProgressMessage");
    memcpy(&g_pSetProgress, &pProc, sizeof pProc);
    /* Checked once here, so the cases can call the three pointers without testing them. */
    if (g_pToQx3 == NULL || g_pToQx2 == NULL || g_pSetProgress == NULL)
    {
        fprintf(stderr, "the exports are missing\n");
        return 1;
    }

    hWnd = MakeProgressWindow();
    if (hWnd == NULL)
    {
        fprintf(stderr, "CreateWindow failed: error %lu\n", GetLastError());
        return 1;
    }
    if (IsWindowVisible(hWnd))
    {
        fprintf(stderr, "the progress window is visible\n");
        return 1;
    }
    /* Posted and not called directly, so the cases start from inside the message loop, where the
       library's callers would be. */
    PostMessageA(hWnd, kRunMessage, 0, 0);
    /* GetMessage gives 0 for the quit message and -1 for an error. Testing for more than 0 ends
       the loop on both. */
    while (GetMessageA(&msg, NULL, 0, 0) > 0)
    {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    DestroyWindow(hWnd);
    FreeLibrary(g_hLibrary);

    /* Every case that starts is counted, whatever its outcome, so zero means that the CASE
       argument matched no name. */
    if (g_nCasesRun == 0)
    {
        fprintf(stderr, "no case named %s\n", g_pszOnly != NULL ? g_pszOnly : "");
        return 1;
    }
    /* Passed is what remains of the cases run: with 10 run, 1 failed and 1 skipped it prints 8 of
       10 passed, 1 skipped. */
    printf("%d of %d cases passed, %d skipped\n", g_nCasesRun - g_nFailedCases - g_nSkippedCases,
           g_nCasesRun, g_nSkippedCases);
    if (g_nFailedCases != 0)
    {
        return 1;
    }
    /* Running only SystemCodePagePath under another code page gives one run and one skipped, so
       77. A full run with that same skip gives 0, because other cases passed. */
    return g_nSkippedCases == g_nCasesRun ? 77 : 0;
}
