// The record plan of a file type and a direction: how a full-length record is rebuilt without
// going through the line buffers, and which bytes of the output record no field writes.
//
// A record line of exactly the input record length, with no NUL byte and no LF but its last one,
// converts to an output record whose bytes all come either from the line (the fields: no NUL, and
// the one LF at its end, since the input's line end lands on the output's) or from the output
// buffer's own bytes where no field writes: spaces, while no cut has put a NUL in front of the
// record end. The written line is then exactly that record. So such a record can be built
// wherever the writer wants it: the unwritten runs as spaces, then the fields (bDirect). When in
// addition every field keeps its offset between records of one length, the output record is the
// input line itself with its unwritten runs set to spaces (bInPlace), and it can be written from
// where it was read.
//
// The plans of all types and directions are computed once, on first use, from the field tables.
#ifndef TOVRA_LIBRARY_RECORDPLAN_H
#define TOVRA_LIBRARY_RECORDPLAN_H

#include "tovra/filetypes/FileTypes.h"

#include <cstddef>
#include <cstdint>

namespace tovra
{

struct ByteRun
{
    std::uint32_t nOffset, nLength;
};

// More runs than any layout has; a layout with more would get no direct plan.
constexpr std::size_t kMaxUnwrittenRuns = 32;

struct RecordPlan
{
    std::uint32_t nInLength  = 0; // the record lengths, CR LF included; 0 for no conversion
    std::uint32_t nOutLength = 0;
    bool bDirect             = false;
    bool bInPlace            = false;
    // The runs of output bytes that no field writes, in offset order (complete when bComplete).
    ByteRun unwritten[kMaxUnwrittenRuns] = {};
    std::size_t nUnwritten               = 0;
    bool bComplete                       = false;
};

// The plan of the type for the direction; an empty plan (no conversion) for an index out of 0-14
// and for ket5 to QX3.
[[nodiscard]] const RecordPlan& GetRecordPlan(int nFileType, Direction direction);

} // namespace tovra

#endif // TOVRA_LIBRARY_RECORDPLAN_H
