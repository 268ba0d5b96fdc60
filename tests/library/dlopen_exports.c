/* Loads libTovra at run time and calls its three exports by name, as a program written in C
 * would. The public header is compiled as C here too. Exit status 0 when every check holds. */
#define _POSIX_C_SOURCE 200809L

#include "tovra/libTovra.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Opens the shared library, looks up its exports by name and sends a QX2 file of two records to
   QX3 and back. A window procedure counts the progress messages on the way. The steps build on
   each other: the way back reads the QX3 file that the way out has written. A failed check is
   counted and the run goes on to its clean-up, while a missing library or export ends it at once. */
typedef int (*ConvertFn)(int, const char*, const char*);
typedef HWND (*SetProgressFn)(HWND, UINT);

static int g_nFailures = 0;

static void Check(int bOk, const char* pszWhat)
{
    if (!bOk)
    {
        fprintf(stderr, "dlopen_exports: %s\n", pszWhat);
        ++g_nFailures;
    }
}

static LRESULT CountLines(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    /* The counter is the pointer given to CreateMessageWindow, so it has to outlive the window. */
    int* pnLines = (int*)GetMessageWindowData(hWnd);
    (void)uMsg;
    (void)wParam;
    (void)lParam;
    ++*pnLines;
    return 1;
}

int main(void)
{
    char szDir[] = "/tmp/tovra-dlopen-XXXXXX";
    char szQx2[64], szQx3[64], szBack[64];
    char record[5166];
    FILE* pFile;
    void* pLibrary;
    void* pSymbol;
    ConvertFn pToQx3, pToQx2;
    SetProgressFn pSetProgress;
    HWND hWnd;
    int nLines = 0;

    /* RTLD_NOW resolves every symbol at load time, so an unresolved function shows up here and not
       in the middle of a call. */
    pLibrary = dlopen(TOVRA_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    if (pLibrary == NULL)
    {
        fprintf(stderr, "dlopen_exports: %s\n", dlerror());
        return 1;
    }
    pSymbol = dlsym(pLibrary, "ConvertQx2ToQx3");
    /* ISO C defines no cast from an object pointer to a function pointer, so the bytes are copied
       instead. */
    memcpy(&pToQx3, &pSymbol, sizeof pToQx3);
    pSymbol = dlsym(pLibrary, "ConvertQx3ToQx2");
    memcpy(&pToQx2, &pSymbol, sizeof pToQx2);
    pSymbol = dlsym(pLibrary, "SetProgressMessage");
    memcpy(&pSetProgress, &pSymbol, sizeof pSetProgress);
    if (pToQx3 == NULL || pToQx2 == NULL || pSetProgress == NULL)
    {
        fprintf(stderr, "dlopen_exports: an export is missing\n");
        return 1;
    }
    Check(dlsym(pLibrary,
                "_ZN5tovra7convert11ConvertFileEiNS_9DirectionEPKcS3_RKNS0_14ConvertOptionsE") ==
              NULL,
          "an internal symbol is visible");

    if (mkdtemp(szDir) == NULL)
    {
        return 1;
    }
    snprintf(szQx2, sizeof szQx2, "%s/vyn_uma.qx2", szDir);
    snprintf(szQx3, sizeof szQx3, "%s/vyn_uma.qx3", szDir);
    snprintf(szBack, sizeof szBack, "%s/back_vyn_uma.qx2", szDir);
    memset(record, 'u', sizeof record);
    record[5164] = '\r';
    record[5165] = '\n';
    pFile        = fopen(szQx2, "wb");
    if (pFile == NULL)
    {
        return 1;
    }
    fwrite(record, 1, sizeof record, pFile);
    fwrite(record, 1, sizeof record, pFile);
    fclose(pFile);

    hWnd = CreateMessageWindow(CountLines, &nLines);
    Check(pSetProgress(hWnd, WM_USER + 100) == hWnd, "SetProgressMessage gives the handle back");
    /* Both converters take the QX3 path first, so here the output comes before the input. */
    Check(pToQx3(-1, szQx3, szQx2) == 1, "QX2 to QX3");
    /* Checked before the way back, which may send messages of its own to the same window. */
    Check(nLines == 2, "one message per line");
    Check(pToQx2(-1, szQx3, szBack) == 1, "QX3 to QX2");
    Check(pToQx3(2, szQx3, szQx2) == 0, "ket5 to QX3 is refused");
    /* The handle is withdrawn from the library before its window is destroyed. */
    pSetProgress(NULL, 0);
    DestroyMessageWindow(hWnd);

    pFile = fopen(szBack, "rb");
    if (pFile != NULL)
    {
        /* One byte more than the expected 2 * 5166 = 10332, so a file that is too long gives n =
           10333 and fails the check. */
        char back[2 * 5166 + 1];
        size_t n = fread(back, 1, sizeof back, pFile);
        fclose(pFile);
        Check(n == 2 * sizeof record && memcmp(back, record, sizeof record) == 0 &&
                  memcmp(back + sizeof record, record, sizeof record) == 0,
              "the round trip gives the records back");
    }
    else
    {
        Check(0, "no output of the round trip");
    }

    /* rmdir removes only an empty folder, so the files go first. */
    unlink(szQx2);
    unlink(szQx3);
    unlink(szBack);
    rmdir(szDir);
    dlclose(pLibrary);
    return g_nFailures == 0 ? 0 : 1;
}
