// The conversion of one member file, as a C++ call for the programs that link the library's
// static target (tovra::convert) directly: the program's logic and tovra-cli. The three C exports
// of libTovra are thin wrappers around it.
//
// ConvertFile reads the input line by line exactly as fgets with a limit of 131072 would, has each
// line rebuilt by the record converter of the type and the direction, and writes the result as
// fputs would; the output bytes are those of the exports for the same input.
//
// Reentrant: a call keeps all its state to itself (its buffers are taken from a cache of the
// calling thread), so calls on different threads run at the same time, and a progress callback
// may itself convert another file. Nothing process-wide is read or written; the exports' progress
// window is just one callback among others.
#ifndef TOVRA_CONVERT_CONVERTFILE_H
#define TOVRA_CONVERT_CONVERTFILE_H

#include "tovra/filetypes/FileTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace tovra::convert
{

enum class Status
{
    Completed,        // to the end of the input
    Stopped,          // the progress callback answered false; the lines before are kept
    Cancelled,        // the cancel flag was set; the incomplete output was removed
    NoFileType,       // the index is out of 0-14, or -1 and no member name ends the input path
    NoConverter,      // the type does not convert in the direction (ket5 to QX3)
    InputOpenFailed,  // the input cannot be opened (nErrno tells why)
    InputNotRegular,  // the input is a folder, a device, a FIFO, ...: nothing was opened to write
    SameFile,         // the input and the output are one file: nothing was written
    OutputOpenFailed, // the output cannot be opened for writing (nErrno)
    ReadFailed,       // reading the input failed (nErrno); the incomplete output was removed
    WriteFailed,      // writing the output failed (nErrno); the incomplete output was removed
};

// Once for every line read, after reading it and before converting it: the number of the line
// (from 1) and the line count estimate (the input size over the length of the first line that has
// one; 0 while none could be made). true goes on; false stops the conversion with Status::Stopped.
using LineProgress = std::function<bool(std::uint64_t nLine, std::uint32_t nEstimate)>;

struct ConvertOptions
{
    // Empty: no reports (the conversion runs to the end of the input).
    LineProgress onLine;
    // When set and true, the conversion ends at the next line with Status::Cancelled and removes
    // its incomplete output (when that is a regular file). Safe to set from a signal handler or
    // another thread.
    const std::atomic<bool>* pCancel = nullptr;
};

struct ConvertResult
{
    Status status        = Status::Completed;
    int nErrno           = 0; // the system's error number of a failure of the file system, or 0
    std::uint64_t nLines = 0; // lines converted and written
};

// Converts the input file into the output file. nFileType is 0-14, or -1 to find the type from
// the input path's name in the name list of the input format (FindFileType). The output is
// created, or emptied when it exists, only after the type, the converter and the input (a regular
// file, readable, not the output itself) have been checked; after any failure no output is left
// behind when it is a regular file: either none was created, or the incomplete one was removed.
// Throws nothing of its own; an exception thrown by the progress callback leaves the call (and
// the incomplete output is removed).
[[nodiscard]] ConvertResult ConvertFile(int nFileType, Direction direction,
                                        const char* pszInputPath, const char* pszOutputPath,
                                        const ConvertOptions& options = {});

// The exports' answer: 1 for a conversion that ran (completed or stopped by its progress), 0 for
// a failure.
[[nodiscard]] constexpr int ResultOf(Status status)
{
    return status == Status::Completed || status == Status::Stopped ? 1 : 0;
}

// What happened, in words: "the output cannot be opened for writing".
[[nodiscard]] const char* DescribeStatus(Status status);

// The status in words with the system's reason when there is one: "writing the output failed: No
// space left on device".
[[nodiscard]] std::string DescribeResult(const ConvertResult& result);

} // namespace tovra::convert

#endif // TOVRA_CONVERT_CONVERTFILE_H
