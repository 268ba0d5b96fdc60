// The line loop.
#include "LineDriver.h"

#include <cstring>

namespace tovra
{

convert::Status RunLines(CLineReader& reader, CLineWriter& writer, RecordConverter convert,
                         const RecordPlan& plan, char* pOut, std::uint32_t nSize,
                         const convert::ConvertOptions& options, std::uint64_t& nLines)
{
    constexpr char kSpace    = ' ';
    constexpr char kLineFeed = '\n';
    const std::size_t nIn    = plan.nInLength;
    const std::size_t nOut   = plan.nOutLength;
    std::uint32_t nEstimate  = 0;
    bool bBufferClean        = true; // no cut has put a NUL in front of the record end
    char* pLine              = nullptr;
    bool bNoNul              = false;
    std::size_t nRead        = 0;
    nLines                   = 0;
    while ((nRead = reader.GetLine(pLine, bNoNul)) != 0)
    {
        const void* pNul = bNoNul ? nullptr : std::memchr(pLine, '\0', nRead);
        if (nEstimate == 0)
        {
            // The line's length: the bytes in front of the first NUL of the input buffer.
            const std::size_t nLength =
                pNul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(pNul) - pLine)
                                : nRead;
            if (nLength != 0)
            {
                nEstimate = static_cast<std::uint32_t>(nSize / nLength);
            }
        }
        if (options.pCancel != nullptr && options.pCancel->load(std::memory_order_relaxed))
        {
            return convert::Status::Cancelled;
        }
        if (options.onLine && !options.onLine(nLines + 1, nEstimate))
        {
            return convert::Status::Stopped; // the line just read is neither converted nor written
        }

        const bool bFullRecord = plan.bDirect && bBufferClean && nRead == nIn && pNul == nullptr &&
                                 pLine[nRead - 1] == kLineFeed;
        if (bFullRecord && plan.bInPlace)
        {
            // The record is the line itself with its unwritten runs as spaces; the reader keeps
            // the line where it is until the writer has written it.
            for (std::size_t i = 0; i < plan.nUnwritten; ++i)
            {
                std::memset(pLine + plan.unwritten[i].nOffset, kSpace, plan.unwritten[i].nLength);
            }
            writer.PutInPlace(pLine, nOut);
            pOut[nOut] = '\0'; // where the cut behind the record's LF puts it
        }
        else if (bFullRecord)
        {
            char* pTarget = writer.Reserve(nOut);
            if (pTarget != nullptr)
            {
                for (std::size_t i = 0; i < plan.nUnwritten; ++i)
                {
                    std::memset(pTarget + plan.unwritten[i].nOffset, kSpace,
                                plan.unwritten[i].nLength);
                }
                convert(pTarget, pLine);
                writer.Commit(nOut);
            }
            pOut[nOut] = '\0';
        }
        else
        {
            convert(pOut, pLine);
            CutAfterNewline(pOut, kLineBufferSize, kLineFeed);
            writer.PutLine(pOut);
            // An LF in front of the record end put the cut's NUL inside the record, where it may
            // stay for the later lines.
            if (nOut != 0 && std::memchr(pOut, kLineFeed, nOut - 1) != nullptr)
            {
                bBufferClean = false;
            }
        }
        if (writer.Failed())
        {
            return convert::Status::WriteFailed;
        }
        ++nLines;
    }
    return reader.Failed() ? convert::Status::ReadFailed : convert::Status::Completed;
}

} // namespace tovra
