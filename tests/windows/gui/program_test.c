/* tovra.exe as Windows sees it: its resources read from the file, and the program started from a
 * folder of its own, where its main dialog must appear as a visible top-level window with the
 * caption "QX3データコンバータ" and end the program with exit status 0 when it is closed.
 *
 *   tovra_windows_program_test CASE PROGRAM LIBRARY WORK
 *
 * CASE is "Resources" (icon 128, the manifest, the version resource), "DialogFont" (the dialogs'
 * font is there) or "MainWindow" (needs a display); the last two run through cmake/wine-run-gui.
 * PROGRAM and LIBRARY are tovra.exe and libTovra.dll; MainWindow copies both into the empty scratch
 * folder WORK and runs the copy there, so that its settings file is written there and nowhere else.
 * Prints "ok" or "FAILED" and why; the exit status is 0 when the case passed. */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

/* "QX3データコンバータ" */
static const wchar_t kCaption[] = L"QX3\x30C7\x30FC\x30BF\x30B3\x30F3\x30D0\x30FC\x30BF";

/* The resource types in their UTF-16 form (this file is built without UNICODE). */
#define kTypeIcon MAKEINTRESOURCEW(3)
#define kTypeGroupIcon MAKEINTRESOURCEW(14)
#define kTypeManifest MAKEINTRESOURCEW(24)

/* Fail is the one place that raises this count; main turns it into the printed verdict and the
   exit status. */
static int g_nFailures;

/* Reports and counts, but does not stop the case: a caller whose next steps need the missing thing
   must return by itself, as CheckIcon does without its directory. */
static void Fail(const char* pszFormat, ...)
{
    va_list args;
    printf("    ");
    va_start(args, pszFormat);
    vprintf(pszFormat, args);
    va_end(args);
    printf("\n");
    ++g_nFailures;
}

/* The do/while wrapper makes the macro one statement, so it can stand unbraced as a loop body. The
   message arguments are evaluated only when the condition fails. */
#define CHECK(condition, ...)                                                                      \
    do                                                                                             \
    {                                                                                              \
        if (!(condition))                                                                          \
            Fail(__VA_ARGS__);                                                                     \
    } while (0)

/* A command-line argument as UTF-16 (arguments are ASCII paths or the system code page). */
static void Widen(const char* psz, wchar_t* pwsz, int nCount)
{
    /* The length -1 makes the call convert the terminator too. A path that does not fit in nCount
       units fails and becomes an empty string, so no half-written buffer is passed on. */
    if (MultiByteToWideChar(CP_ACP, 0, psz, -1, pwsz, nCount) == 0)
        pwsz[0] = L'\0';
}

/* ---- Resources ---- */

#pragma pack(push, 2)
typedef struct
{
    BYTE bWidth;
    BYTE bHeight;
    BYTE bColorCount;
    BYTE bReserved;
    WORD wPlanes;
    WORD wBitCount;
    DWORD dwBytesInRes;
    /* With 2-byte packing an entry takes 14 bytes: four single bytes, two words, the size at
       offset 8 and this id at offset 12. Natural alignment would round it up to 16, and the second
       image would be read from the wrong place. */
    WORD nId;
} GroupIconEntry;
typedef struct
{
    WORD idReserved;
    WORD idType;
    WORD idCount;
    /* Declared with one element, but idCount entries follow in the data. An index is valid only as
       far as the resource's size reaches. */
    GroupIconEntry entries[1];
} GroupIconDir;
#pragma pack(pop)

/* The returned pointer lies inside the loaded module: nothing has to be freed, but it must not be
   used after FreeLibrary. When the resource is not found, *pnSize stays untouched, so callers set
   it to 0 first. */
static const void* ResourceData(HMODULE hModule, LPCWSTR pszName, LPCWSTR pszType, DWORD* pnSize)
{
    HRSRC hInfo = FindResourceW(hModule, pszName, pszType);
    HGLOBAL hData;
    if (hInfo == NULL)
        return NULL;
    hData   = LoadResource(hModule, hInfo);
    *pnSize = SizeofResource(hModule, hInfo);
    return hData != NULL ? LockResource(hData) : NULL;
}

/* Resource data has no terminating zero, so the search goes by size. With 5 bytes and a needle of
   3, i runs from 0 to 2; a needle longer than the data never enters the loop and gives 0. */
static int Contains(const char* pData, DWORD nSize, const char* pszNeedle)
{
    size_t nNeedle = strlen(pszNeedle);
    DWORD i;
    for (i = 0; i + nNeedle <= nSize; ++i)
    {
        if (memcmp(pData + i, pszNeedle, nNeedle) == 0)
            return 1;
    }
    return 0;
}

static void CheckIcon(HMODULE hModule)
{
    DWORD nSize = 0;
    const GroupIconDir* pDir =
        (const GroupIconDir*)ResourceData(hModule, MAKEINTRESOURCEW(128), kTypeGroupIcon, &nSize);
    int b32 = 0, b16 = 0, i;
    if (pDir == NULL)
    {
        Fail("no icon resource 128");
        return;
    }
    CHECK(pDir->idType == 1 && pDir->idCount == 2, "icon 128: type %u, %u images", pDir->idType,
          pDir->idCount);
    /* Both the stated count and the real size limit the loop: the 6-byte head plus 14 bytes per
       entry must fit, which is 34 bytes for two images. Entries beyond the data are not read. */
    for (i = 0;
         i < pDir->idCount && sizeof(WORD) * 3 + sizeof(GroupIconEntry) * (size_t)(i + 1) <= nSize;
         ++i)
    {
        const GroupIconEntry* pEntry = &pDir->entries[i];
        DWORD nImage                 = 0;
        CHECK(pEntry->bColorCount == 16 && pEntry->wBitCount == 4,
              "icon 128, image %d: %u colours, %u bits", i, pEntry->bColorCount, pEntry->wBitCount);
        /* A group entry holds just the id and size of its image, which is a separate icon
           resource. The lookup must stand left of &&, because it fills nImage for the comparison. */
        CHECK(ResourceData(hModule, MAKEINTRESOURCEW(pEntry->nId), kTypeIcon, &nImage) != NULL &&
                  nImage == pEntry->dwBytesInRes,
              "icon 128, image %d: no icon %u of %lu bytes", i, pEntry->nId,
              (unsigned long)pEntry->dwBytesInRes);
        /* The flags collect over the whole loop, so the two images may come in either order. */
        b32 |= pEntry->bWidth == 32 && pEntry->bHeight == 32;
        b16 |= pEntry->bWidth == 16 && pEntry->bHeight == 16;
    }
    CHECK(b32 && b16, "icon 128 lacks its 32x32 or its 16x16 image");
}

/* The shell shows the first icon group of the file: 128 must be the only one. */
static BOOL CALLBACK CountIconGroup(HMODULE hModule, LPCWSTR pszType, LPWSTR pszName,
                                    LONG_PTR lParam)
{
    /* The first counter takes every group, the second those with the id 128. */
    int* pCounts = (int*)lParam;
    (void)hModule;
    (void)pszType;
    ++pCounts[0];
    /* A resource name is either a small integer stored in the pointer or a real string; a group
       named by a string adds to the first counter alone. */
    if (IS_INTRESOURCE(pszName) && (ULONG_PTR)pszName == 128)
        ++pCounts[1];
    /* TRUE continues the enumeration; stopping at the first group would hide a second one. */
    return TRUE;
}

static void CheckOnlyIcon(HMODULE hModule)
{
    int counts[2] = {0, 0};
    EnumResourceNamesW(hModule, kTypeGroupIcon, CountIconGroup, (LONG_PTR)counts);
    /* Both counts are needed: groups 5 and 128 give 2 and 1, a lone group 5 gives 1 and 0. A
       failed enumeration leaves 0 and 0 and so fails here too. */
    CHECK(counts[0] == 1 && counts[1] == 1, "%d icon groups; icon 128 is not the only one",
          counts[0]);
}

static void CheckManifest(HMODULE hModule)
{
    DWORD nSize = 0;
    const char* pData =
        (const char*)ResourceData(hModule, MAKEINTRESOURCEW(1), kTypeManifest, &nSize);
    /* These are compared byte for byte, so a change of spacing, quotes or attribute order in the
       manifest needs the same change here. */
    static const char* const kParts[] = {
        "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
        ">true/pm</dpiAware>",
        ">PerMonitorV2, PerMonitor</dpiAwareness>",
        ">Legacy</activeCodePage>",
        "level=\"asInvoker\"",
    };
    size_t i;
    if (pData == NULL)
    {
        Fail("no manifest (RT_MANIFEST 1)");
        return;
    }
    for (i = 0; i < sizeof kParts / sizeof kParts[0]; ++i)
        CHECK(Contains(pData, nSize, kParts[i]), "the manifest lacks %s", kParts[i]);
}

static void CheckVersion(const wchar_t* pwszProgram)
{
    /* VerQueryValueW returns pointers into this block, so it has to stay unchanged while pFixed
       and pwszText are in use. A version resource larger than the block counts as a failure. */
    static char data[8192];
    DWORD nHandle            = 0;
    DWORD nSize              = GetFileVersionInfoSizeW(pwszProgram, &nHandle);
    VS_FIXEDFILEINFO* pFixed = NULL;
    wchar_t* pwszText        = NULL;
    UINT nLength             = 0;
    if (nSize == 0 || nSize > sizeof data || !GetFileVersionInfoW(pwszProgram, 0, nSize, data))
    {
        Fail("no version resource");
        return;
    }
    if (VerQueryValueW(data, L"\\", (void**)&pFixed, &nLength) && nLength >= sizeof *pFixed)
    {
        /* Each half packs two 16-bit numbers, the higher one first: 0x00010000 is 1.0 and
           0x00060000 is 6.0, together version 1.0.6.0. */
        CHECK(pFixed->dwFileVersionMS == 0x00010000 && pFixed->dwFileVersionLS == 0x00060000,
              "file version %lx.%lx", (unsigned long)pFixed->dwFileVersionMS,
              (unsigned long)pFixed->dwFileVersionLS);
        CHECK(pFixed->dwProductVersionMS == 0x00010000 && pFixed->dwProductVersionLS == 0x00060000,
              "product version %lx.%lx", (unsigned long)pFixed->dwProductVersionMS,
              (unsigned long)pFixed->dwProductVersionLS);
        CHECK(pFixed->dwFileType == VFT_APP, "file type %lu", (unsigned long)pFixed->dwFileType);
    }
    else
    {
        Fail("no fixed version information");
    }
    /* The key in the path is the language 0411 (Japanese) followed by the code page 04B0 (1200,
       UTF-16). The comparison runs only after the query has set pwszText. */
    CHECK(VerQueryValueW(data, L"\\StringFileInfo\\041104B0\\FileDescription", (void**)&pwszText,
                         &nLength) &&
              wcscmp(pwszText, kCaption) == 0,
          "the Japanese file description is not the main dialog's caption");
    CHECK(VerQueryValueW(data, L"\\StringFileInfo\\041104B0\\OriginalFilename", (void**)&pwszText,
                         &nLength) &&
              wcscmp(pwszText, L"tovra.exe") == 0,
          "the original file name is not tovra.exe");
}

static void Resources(const wchar_t* pwszProgram)
{
    /* Loaded as data, the program does not run and its imports are not resolved, so libTovra.dll
       need not be found here. */
    HMODULE hModule = LoadLibraryExW(pwszProgram, NULL,
                                     LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (hModule == NULL)
    {
        Fail("cannot load the program as a data file (error %lu)", (unsigned long)GetLastError());
        return;
    }
    CheckIcon(hModule);
    CheckOnlyIcon(hModule);
    CheckManifest(hModule);
    /* Ends the life of all pointers from ResourceData, so the three checks on the module come
       before it. CheckVersion takes the path because the version functions open the file
       themselves. */
    FreeLibrary(hModule);
    CheckVersion(pwszProgram);
}

/* ---- DialogFont ---- */

/* The dialogs' font, 9 point "ＭＳ Ｐゴシック", must give a proportional font with glyphs for the
 * dialogs' texts (in the Wine prefix of the GUI tests: IPAPGothic through the font replacements).
 */
static void DialogFont(void)
{
    static const wchar_t kFace[] = L"\xFF2D\xFF33 \xFF30\x30B4\x30B7\x30C3\x30AF";
    static const wchar_t kText[] = L"QX3\x30C7\x30FC\x30BF\x51FA\x529B\x5148\x5B9F\x884C";
    HDC hDC                      = GetDC(NULL);
    HFONT hFont, hOld;
    /* Must hold one index for each UTF-16 unit of kText, now 11; a longer text needs a larger
       array. */
    WORD glyphs[16];
    TEXTMETRICW metrics;
    /* Points become pixels at 72 points to the inch: 9 points at 96 dpi give 12. The minus sign
       asks for that character height without the internal leading. */
    int i, nHeight = -MulDiv(9, GetDeviceCaps(hDC, LOGPIXELSY), 72);
    hFont = CreateFontW(nHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                        DEFAULT_PITCH | FF_DONTCARE, kFace);
    if (hFont == NULL)
    {
        Fail("CreateFont failed");
        ReleaseDC(NULL, hDC);
        return;
    }
    hOld = (HFONT)SelectObject(hDC, hFont);
    /* CreateFontW succeeds even when the face is absent, since the system substitutes another
       font. The checks therefore ask the device context what was really selected. */
    CHECK(GetTextCharset(hDC) == SHIFTJIS_CHARSET, "the dialog font has character set %d",
          GetTextCharset(hDC));
    if (GetTextMetricsW(hDC, &metrics))
    {
        /* TMPF_FIXED_PITCH set means a variable-pitch (proportional) font. */
        CHECK((metrics.tmPitchAndFamily & TMPF_FIXED_PITCH) != 0,
              "the dialog font is not proportional");
        /* The range allows for the leading added to the 12 pixels requested at 96 dpi. */
        CHECK(metrics.tmHeight >= 11 && metrics.tmHeight <= 14,
              "the dialog font is %ld pixels high", (long)metrics.tmHeight);
    }
    else
    {
        Fail("GetTextMetrics failed");
    }
    /* The call returns the number of units converted, or GDI_ERROR, which cannot equal the text's
       length. The flag marks a missing glyph with 0xFFFF instead of the font's default glyph. */
    if (GetGlyphIndicesW(hDC, kText, (int)wcslen(kText), glyphs, GGI_MARK_NONEXISTING_GLYPHS) ==
        (DWORD)wcslen(kText))
    {
        for (i = 0; i < (int)wcslen(kText); ++i)
            CHECK(glyphs[i] != 0xFFFF, "the dialog font has no glyph for U+%04X",
                  (unsigned)kText[i]);
    }
    else
    {
        Fail("GetGlyphIndices failed");
    }
    /* A font still selected into a device context cannot be deleted, so the old one goes back
       first. */
    SelectObject(hDC, hOld);
    DeleteObject(hFont);
    ReleaseDC(NULL, hDC);
}

/* ---- MainWindow ---- */

typedef struct
{
    /* Set by the caller before the search; hWnd starts as NULL and is filled on a match. */
    DWORD nProcessId;
    HWND hWnd;
} WindowSearch;

static BOOL CALLBACK FindMainWindow(HWND hWnd, LPARAM lParam)
{
    WindowSearch* pSearch = (WindowSearch*)lParam;
    DWORD nProcessId      = 0;
    wchar_t text[64];
    GetWindowThreadProcessId(hWnd, &nProcessId);
    /* The process id keeps out another program's window with the same caption. A window not yet
       shown is passed over and looked at again in the next round. */
    if (nProcessId != pSearch->nProcessId || !IsWindowVisible(hWnd))
        return TRUE;
    if (GetWindowTextW(hWnd, text, 64) > 0 && wcscmp(text, kCaption) == 0)
    {
        pSearch->hWnd = hWnd;
        /* Stops the enumeration. EnumWindows then returns FALSE as well, so its result does not
           tell success from failure and MainWindow tests hWnd instead. */
        return FALSE;
    }
    return TRUE;
}

static int CopyInto(const wchar_t* pwszFile, const wchar_t* pwszFolder, const wchar_t* pwszName,
                    wchar_t* pwszCopy, size_t nCount)
{
    _snwprintf(pwszCopy, nCount, L"%ls\\%ls", pwszFolder, pwszName);
    /* _snwprintf writes no terminator when the text fills the buffer. */
    pwszCopy[nCount - 1] = L'\0';
    /* FALSE lets the copy replace one left by an earlier run. */
    return CopyFileW(pwszFile, pwszCopy, FALSE);
}

static void MainWindow(const wchar_t* pwszProgram, const wchar_t* pwszLibrary,
                       const wchar_t* pwszWork)
{
    /* The command has room for the longest path plus two quotes. It has to be a writable array,
       because CreateProcessW may modify its command line. */
    wchar_t program[MAX_PATH], library[MAX_PATH], command[MAX_PATH + 2];
    STARTUPINFOW startup;
    PROCESS_INFORMATION process;
    WindowSearch search;
    DWORD nExit = 0;
    int nWaited;
    if (!CopyInto(pwszProgram, pwszWork, L"tovra.exe", program, MAX_PATH) ||
        !CopyInto(pwszLibrary, pwszWork, L"libTovra.dll", library, MAX_PATH))
    {
        Fail("cannot copy the program into the scratch folder (error %lu)",
             (unsigned long)GetLastError());
        return;
    }
    _snwprintf(command, MAX_PATH + 2, L"\"%ls\"", program);
    command[MAX_PATH + 1] = L'\0';
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    if (!CreateProcessW(program, command, NULL, NULL, FALSE, 0, NULL, pwszWork, &startup, &process))
    {
        Fail("cannot start tovra.exe (error %lu)", (unsigned long)GetLastError());
        return;
    }
    search.nProcessId = process.dwProcessId;
    search.hWnd       = NULL;
    /* A first start in a new prefix takes a while: up to 60 s. */
    for (nWaited = 0; nWaited < 600 && search.hWnd == NULL; ++nWaited)
    {
        /* Serves as the pause between two searches and also notices a program that ends early, so
           a crash at the start is reported without waiting out the minute. */
        if (WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0)
            break;
        EnumWindows(FindMainWindow, (LPARAM)&search);
    }
    if (search.hWnd == NULL)
    {
        /* The search can fail in two ways, told apart by the exit code: a program still running
           gives STILL_ACTIVE. */
        if (GetExitCodeProcess(process.hProcess, &nExit) && nExit != STILL_ACTIVE)
            Fail("tovra.exe ended with status %lu before its main window appeared",
                 (unsigned long)nExit);
        else
            Fail("no visible window \"QX3...\" of tovra.exe after 60 s");
        TerminateProcess(process.hProcess, 1);
    }
    else
    {
        /* EnumWindows also delivers owned windows such as message boxes, so finding the window
           does not yet prove that it stands on its own. */
        CHECK(GetParent(search.hWnd) == NULL && GetWindow(search.hWnd, GW_OWNER) == NULL,
              "the main window has a parent or an owner");
        /* The close box. */
        PostMessageW(search.hWnd, WM_CLOSE, 0, 0);
        /* Posting returns at once, so this wait is what gives the program time to shut down and
           limits it. */
        if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0)
        {
            Fail("tovra.exe still runs 30 s after its main window was closed");
            TerminateProcess(process.hProcess, 1);
        }
        else
        {
            /* The process has ended at this point, so the code is its final one. */
            GetExitCodeProcess(process.hProcess, &nExit);
            CHECK(nExit == 0, "tovra.exe ended with status %lu", (unsigned long)nExit);
        }
    }
    /* CreateProcessW hands over both handles, and each must be closed, though the thread's is not
       otherwise used. */
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

int main(int argc, char** argv)
{
    wchar_t program[MAX_PATH], library[MAX_PATH], work[MAX_PATH];
    if (argc != 5)
    {
        fprintf(stderr, "usage: tovra_windows_program_test Resources|DialogFont|MainWindow PROGRAM "
                        "LIBRARY WORK\n");
        /* Status 2 marks a wrong call, apart from 1 for a failed case. */
        return 2;
    }
    /* The paths are converted before the case is chosen, so all five arguments are required even
       for DialogFont, which uses none of the paths. */
    Widen(argv[2], program, MAX_PATH);
    Widen(argv[3], library, MAX_PATH);
    Widen(argv[4], work, MAX_PATH);
    if (strcmp(argv[1], "Resources") == 0)
    {
        Resources(program);
    }
    else if (strcmp(argv[1], "DialogFont") == 0)
    {
        DialogFont();
    }
    else if (strcmp(argv[1], "MainWindow") == 0)
    {
        MainWindow(program, library, work);
    }
    else
    {
        fprintf(stderr, "unknown case %s\n", argv[1]);
        return 2;
    }
    printf("%s %s\n", g_nFailures == 0 ? "ok" : "FAILED", argv[1]);
    return g_nFailures == 0 ? 0 : 1;
}
