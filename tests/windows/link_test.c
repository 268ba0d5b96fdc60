/* A caller linked against libTovra's import library, as a program that binds the library at load
 * time: the header's declarations (and on x86 their decorated names) must meet the import library,
 * and the import library the DLL's plain names.
 *
 *   tovra_windows_link REFERENCE WORK
 *
 * Exit status 0 when the calls behave. */
#include "tovra/libTovra.h"

#include <stdio.h>

int main(int argc, char** argv)
{
    char szIn[MAX_PATH], szOut[MAX_PATH], szBack[MAX_PATH];
    int nFailures = 0;
    if (argc != 3)
    {
        fprintf(stderr, "usage: tovra_windows_link REFERENCE WORK\n");
        return 2;
    }
    snprintf(szIn, sizeof szIn, "%s\\in\\qx3\\vyn_sei1.qx3", argv[1]);
    snprintf(szOut, sizeof szOut, "%s\\vyn_sei1.qx2", argv[2]);
    snprintf(szBack, sizeof szBack, "%s\\vyn_sei1.qx3", argv[2]);
    if (SetProgressMessage(NULL, 0) != NULL)
    {
        fprintf(stderr, "SetProgressMessage did not give back its window\n");
        ++nFailures;
    }
    if (ConvertQx3ToQx2(-1, szIn, szOut) != 1 || ConvertQx2ToQx3(-1, szBack, szOut) != 1)
    {
        fprintf(stderr, "the conversions through the import library failed\n");
        ++nFailures;
    }
    if (ConvertQx2ToQx3(15, szBack, szOut) != 0)
    {
        fprintf(stderr, "index 15 was taken\n");
        ++nFailures;
    }
    return nFailures == 0 ? 0 : 1;
}
