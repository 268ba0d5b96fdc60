/* A caller as an MSVC-built program is one: compiled for the MSVC ABI, linked by an MSVC-style
 * linker against libTovra.lib, without any MinGW runtime (no C runtime at all: the entry point is
 * Start, and ExitProcess ends it). It calls the three exports through libTovra.h and sets one bit
 * of its exit status per failed check, so the status says which call went wrong.
 *
 * Run in a folder holding a\vyn_sei1.qx3 and b\vyn_sei1.qx2; it writes out.qx2 and out.qx3 there
 * for the test to compare with the build machine's results. */
#include "tovra/libTovra.h"

int __stdcall Start(void)
{
    unsigned failures = 0;
    HWND hFake = (HWND)(ULONG_PTR)0x1234; /* never sent to: message number 0 turns reports off */
    if (SetProgressMessage(hFake, 0) != hFake)
        failures |= 1u;
    if (SetProgressMessage(NULL, 0) != NULL)
        failures |= 2u;
    /* The QX3 path comes first in both directions. */
    if (ConvertQx3ToQx2(-1, "a\\vyn_sei1.qx3", "out.qx2") != 1)
        failures |= 4u;
    if (ConvertQx2ToQx3(-1, "out.qx3", "b\\vyn_sei1.qx2") != 1)
        failures |= 8u;
    /* Index 15 is no file type; ket5 (2) has no converter to QX3. */
    if (ConvertQx2ToQx3(15, "unused.qx3", "b\\vyn_sei1.qx2") != 0)
        failures |= 16u;
    if (ConvertQx2ToQx3(2, "unused.qx3", "b\\vyn_sei1.qx2") != 0)
        failures |= 32u;
    ExitProcess(failures);
    return 0;
}
