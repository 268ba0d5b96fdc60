/*
 * libTovra: converts one member file of the VYN data family between its two fixed-width line
 * formats, QX2 (older, vyn_<key>.qx2) and QX3 (newer, vyn_<key>.qx3).
 *
 * File type index (nFileType), in this fixed order:
 *    0 kis    1 kyu    2 ket5   3 ket    4 syu    5 den1   6 den2   7 sei1
 *    8 sei2   9 ods   10 kod   11 com1  12 tok1  13 tok2  14 uma
 * -1 asks the library to find the type from the name of the file it reads (the tail of the path,
 * ASCII case ignored). Any other value is refused.
 *
 * Both conversion functions take the type index first, then the QX3 path, then the QX2 path.
 * ConvertQx2ToQx3 reads the QX2 path and writes the QX3 path; ConvertQx3ToQx2 reads the QX3 path
 * and writes the QX2 path. Paths are NUL-terminated narrow strings owned by the caller for the
 * length of the call; the library keeps neither.
 *
 * Result: 1 when the conversion ran, to the end of the input or until the registered progress
 * window answered 0 (the lines before that one are kept); 0 when it failed:
 *   - no file type for the index or the name, or no converter for the direction (ket5 to QX3);
 *   - the input cannot be opened or read, or is not a regular file (a folder, FIFO or device);
 *   - the output cannot be opened or written;
 *   - the input and the output are the same file.
 * The output is opened only after the type, the converter and the input have been checked, so a
 * refusal for one of these leaves an existing output file as it was. After a later failure no
 * output file is left behind: the incomplete one (when it is a regular file) has been removed.
 * An existing output file is replaced.
 *
 * Progress: once SetProgressMessage has registered a window and a nonzero message number, every
 * conversion sends that message synchronously once for every line read, before converting it, with
 * wParam = the line number (from 1) and lParam = the estimated number of lines (the input size
 * divided by the length of the first non-empty line; 0 when unknown). A nonzero answer goes on,
 * 0 stops the conversion. The registration is process-wide and stays until the next call; a window
 * handle or a message number of 0 turns the reports off. SetProgressMessage returns hWnd.
 *
 * The functions never throw. Conversions keep all their state to themselves, so they may run on
 * several threads at once; the progress registration is shared by all of them.
 */
#ifndef TOVRA_LIBTOVRA_H
#define TOVRA_LIBTOVRA_H

#include "tovra/platform/window_messages.h"

#if defined(_WIN32)
#if defined(TOVRA_LIBRARY_BUILDING)
#define TOVRA_API __declspec(dllexport)
#else
#define TOVRA_API __declspec(dllimport)
#endif
#define TOVRA_CALL __stdcall
#else
#if defined(TOVRA_LIBRARY_BUILDING)
#define TOVRA_API __attribute__((visibility("default")))
#else
#define TOVRA_API
#endif
#define TOVRA_CALL
#endif

#ifdef __cplusplus
extern "C"
{
#endif

    TOVRA_API int TOVRA_CALL ConvertQx2ToQx3(int nFileType, const char* pszQx3Path,
                                             const char* pszQx2Path);
    TOVRA_API int TOVRA_CALL ConvertQx3ToQx2(int nFileType, const char* pszQx3Path,
                                             const char* pszQx2Path);
    TOVRA_API HWND TOVRA_CALL SetProgressMessage(HWND hWnd, UINT nMsg);

#ifdef __cplusplus
}
#endif

#endif /* TOVRA_LIBTOVRA_H */
