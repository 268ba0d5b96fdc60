/* Converts every member file of an input folder with libTovra, both ways, as the Windows contract
 * test does with the DLL:
 *
 *   tovra-reference-convert IN OUT
 *
 * IN/qx2/vyn_<key>.qx2 to OUT/qx3/vyn_<key>.qx3 (all but ket5) and IN/qx3/vyn_<key>.qx3 to
 * OUT/qx2/vyn_<key>.qx2, the type from the name; IN/odd/<name> to OUT/odd/<name>.qx2 with the
 * uma converter (index 14). The folders OUT/qx2, OUT/qx3 and OUT/odd must exist. Exit status 0
 * when every conversion gave what the contract says. */
#include "tovra/libTovra.h"

#include <stdio.h>
#include <string.h>

static const char* const kKeys[] = {"kis",  "kyu", "ket5", "ket",  "syu",  "den1", "den2", "sei1",
                                    "sei2", "ods", "kod",  "com1", "tok1", "tok2", "uma"};

static const char* const kOddFiles[] = {"vyn_odd.qx3"};

int main(int argc, char** argv)
{
    char szIn[4096], szOut[4096];
    size_t i;
    int nFailures = 0;
    if (argc != 3)
    {
        fprintf(stderr, "usage: tovra-reference-convert IN OUT\n");
        return 2;
    }
    for (i = 0; i < sizeof kKeys / sizeof kKeys[0]; ++i)
    {
        const int bKet5 = strcmp(kKeys[i], "ket5") == 0;
        snprintf(szIn, sizeof szIn, "%s/qx2/vyn_%s.qx2", argv[1], kKeys[i]);
        snprintf(szOut, sizeof szOut, "%s/qx3/vyn_%s.qx3", argv[2], kKeys[i]);
        if (ConvertQx2ToQx3(-1, szOut, szIn) != (bKet5 ? 0 : 1))
        {
            fprintf(stderr, "tovra-reference-convert: %s to QX3 gave the wrong result\n", szIn);
            ++nFailures;
        }
        snprintf(szIn, sizeof szIn, "%s/qx3/vyn_%s.qx3", argv[1], kKeys[i]);
        snprintf(szOut, sizeof szOut, "%s/qx2/vyn_%s.qx2", argv[2], kKeys[i]);
        if (ConvertQx3ToQx2(-1, szIn, szOut) != 1)
        {
            fprintf(stderr, "tovra-reference-convert: %s to QX2 failed\n", szIn);
            ++nFailures;
        }
    }
    for (i = 0; i < sizeof kOddFiles / sizeof kOddFiles[0]; ++i)
    {
        snprintf(szIn, sizeof szIn, "%s/odd/%s", argv[1], kOddFiles[i]);
        snprintf(szOut, sizeof szOut, "%s/odd/%s.qx2", argv[2], kOddFiles[i]);
        if (ConvertQx3ToQx2(14, szIn, szOut) != 1)
        {
            fprintf(stderr, "tovra-reference-convert: %s to QX2 failed\n", szIn);
            ++nFailures;
        }
    }
    return nFailures == 0 ? 0 : 1;
}
