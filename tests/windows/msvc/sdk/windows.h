/* The part of the Windows SDK's windows.h that libTovra.h and the MSVC-style caller use, with the
 * SDK's definitions. The SDK itself is not on the build machine; MinGW's windows.h does not build
 * for the MSVC target with clang's intrinsics headers. */
#ifndef TOVRA_TEST_MSVC_WINDOWS_H
#define TOVRA_TEST_MSVC_WINDOWS_H

#ifndef NULL
#define NULL ((void*)0)
#endif

typedef int BOOL;
typedef unsigned int UINT;
typedef struct HWND__* HWND;
#if defined(_WIN64)
typedef unsigned __int64 ULONG_PTR;
typedef __int64 LONG_PTR;
#else
typedef unsigned long ULONG_PTR;
typedef long LONG_PTR;
#endif
typedef ULONG_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;

__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(UINT uExitCode);

#endif
