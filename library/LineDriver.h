// The line driver: reads the input line by line, has each line rebuilt by the record converter of
// its type and direction, and writes the result.
//
// The bytes written are exactly those of this loop over the two line buffers, the output buffer
// filled with spaces once before the first line: fgets into the input buffer (limit 131072); the
// progress report; the converter (output buffer, input buffer); CutAfterNewline behind the first
// LF of the output buffer; fputs of the output buffer. Neither buffer is cleared between lines.
// The record plan of the type and direction only leaves out copies whose result nobody can see.
#ifndef TOVRA_LIBRARY_LINEDRIVER_H
#define TOVRA_LIBRARY_LINEDRIVER_H

#include "FileAccess.h"
#include "LineIo.h"
#include "RecordPlan.h"
#include "layouts/Layouts.h"
#include "tovra/convert/ConvertFile.h"

#include <cstdint>

namespace tovra
{

// Runs the lines of the reader through the converter into the writer. pOut is the output line
// buffer (kLineBufferSize + 1 bytes, filled with spaces); nSize the input size for the estimate
// (0: none). Gives Completed, Stopped, Cancelled, ReadFailed or WriteFailed; nLines counts the
// lines written.
[[nodiscard]] convert::Status RunLines(CLineReader& reader, CLineWriter& writer,
                                       RecordConverter convert, const RecordPlan& plan, char* pOut,
                                       std::uint32_t nSize, const convert::ConvertOptions& options,
                                       std::uint64_t& nLines);

namespace convert
{

// The input size for the estimate; false when it is not known (the estimate is then 0).
using FileSizeQuery = bool (*)(const CInputFile& input, std::uint32_t& nSize);

// The size of the opened input when it fits in 32 bits.
[[nodiscard]] bool QueryFileSize(const CInputFile& input, std::uint32_t& nSize);

// ConvertFile with the size query given (tests replace it).
[[nodiscard]] ConvertResult ConvertFileWith(int nFileType, Direction direction,
                                            const char* pszInputPath, const char* pszOutputPath,
                                            const ConvertOptions& options, FileSizeQuery querySize);

} // namespace convert

} // namespace tovra

#endif // TOVRA_LIBRARY_LINEDRIVER_H
