// The line driver: reads the input line by line, has each line rebuilt by the record converter of
// its type and direction, and writes the result; and the line-progress report to the registered
// window.
//
// Reading follows fgets with a limit of 131072: a line is the bytes up to and including the first
// LF, at most 131071 of them, followed by a NUL byte in the input buffer; a longer line comes in
// pieces of 131071 bytes, each handled as a line of its own. Writing follows fputs: the output
// buffer is written from its start up to, not including, its first NUL byte. Neither buffer is
// cleared between lines; the output buffer is filled with spaces once per call.
#ifndef TOVRA_LIBRARY_LINEDRIVER_H
#define TOVRA_LIBRARY_LINEDRIVER_H

#include "layouts/FieldMap.h"
#include "tovra/platform/window_messages.h"

#include <cstddef>
#include <cstdint>

namespace tovra
{

// The size of each of the two line buffers; the output buffer has one byte more behind it, which
// only ever receives a terminating NUL.
constexpr std::size_t kLineBufferSize = 131072;

// The line-progress registration, process-wide; both 0 at load.
void SetProgressRegistration(HWND hWnd, UINT nMsg);

// Nonzero to go on, 0 to stop. Sends nothing and gives 1 while no window or no message number is
// registered; otherwise yields the processor and sends the message synchronously.
[[nodiscard]] LRESULT ReportProgress(std::uint64_t nLine, std::uint32_t nEstimate);

// Puts a NUL behind the first nEnd among the first nLength bytes of pBuffer, or at pBuffer[nLength]
// when there is none (pBuffer must hold nLength + 1 bytes). Gives pBuffer.
char* CutAfterNewline(char* pBuffer, std::size_t nLength, char nEnd);

enum class ConversionStatus
{
    Completed,        // to the end of the input
    StoppedByWindow,  // the registered window answered 0; the lines before are kept
    NoFileType,       // no member name of the input format ends the input path, or a bad index
    NoConverter,      // no converter for the direction (ket5 to QX3)
    InputOpenFailed,  // the input cannot be opened
    SameFile,         // the input and the output are one file
    OutputOpenFailed, // the output cannot be opened for writing
    ReadFailed,       // reading the input failed; the incomplete output was removed
    WriteFailed,      // writing the output failed; the incomplete output was removed
};

[[nodiscard]] const char* DescribeStatus(ConversionStatus status);

// 1 for a conversion that ran (completed or stopped by the window), 0 for a failure.
[[nodiscard]] constexpr int ResultOf(ConversionStatus status)
{
    return status == ConversionStatus::Completed || status == ConversionStatus::StoppedByWindow ? 1
                                                                                                : 0;
}

struct ConversionResult
{
    ConversionStatus status;
    std::uint64_t nLines; // lines converted and written
    int nErrno;           // the system's error number for a failure of the file system, or 0
};

// The input file's size for the estimate; false when the file-status call fails or the size does
// not fit in 32 bits.
using FileSizeQuery = bool (*)(const char* pszPath, std::uint32_t& nSize);
[[nodiscard]] bool QueryFileSize(const char* pszPath, std::uint32_t& nSize);

// One conversion call. nFileType is 0-14, or -1 to find the type from the input path's name in the
// name list of the input format.
[[nodiscard]] ConversionResult ConvertFile(Direction direction, int nFileType,
                                           const char* pszInputPath, const char* pszOutputPath,
                                           FileSizeQuery querySize = QueryFileSize);

} // namespace tovra

#endif // TOVRA_LIBRARY_LINEDRIVER_H
