// The line driver and the progress report.
//
// The input and output streams are opened with fopen ("rb", "wb") and left unbuffered by stdio: the
// driver keeps its own blocks of 256 KiB in front of them. The bytes read and written are exactly
// those of fgets and fputs with the two line buffers of 131072 bytes; the shortcuts below only
// leave out copies whose result nobody can see:
//   - a record line that lies whole in the read block reaches the converter where it lies
//     (CLineReader);
//   - a full-length record is built straight in the write block (DirectWritePlanOf).
// The memory of a call is fixed: the two line buffers and the two blocks, whatever the file size.
#include "LineDriver.h"

#include "ConverterTable.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace tovra
{
namespace
{

HWND g_hProgressWnd = nullptr;
UINT g_nProgressMsg = 0;

constexpr std::size_t kBlockSize = std::size_t{1} << 18;
constexpr char kSpace            = ' ';
constexpr char kLineFeed         = '\n';

// A FILE that is closed when it goes out of scope unless Close() was called first.
class CStream
{
  public:
    CStream() = default;
    explicit CStream(std::FILE* pFile) : m_pFile(pFile) {}
    CStream(const CStream&)            = delete;
    CStream& operator=(const CStream&) = delete;
    ~CStream()
    {
        if (m_pFile != nullptr)
        {
            std::fclose(m_pFile);
        }
    }

    [[nodiscard]] std::FILE* Get() const { return m_pFile; }

    // Closes the stream; false when the close failed (a delayed write error).
    bool Close()
    {
        std::FILE* pFile = m_pFile;
        m_pFile          = nullptr;
        return pFile == nullptr || std::fclose(pFile) == 0;
    }

  private:
    std::FILE* m_pFile = nullptr;
};

// The first LF or NUL byte from p on; there must be a NUL at the end of the data.
const char* FindLineFeedOrNul(const char* p)
{
#if defined(__GLIBC__)
    return ::strchrnul(p, kLineFeed);
#else
    while (*p != kLineFeed && *p != '\0')
    {
        ++p;
    }
    return p;
#endif
}

// fgets over a block buffer of its own.
//
// A converter reads its input line only below the input record length of its type. A line at
// least that long which lies whole in the block is therefore handed to the converter where it
// lies, without the copy into the input buffer: the input buffer would hold that line in all the
// bytes the converter can see. The copy is made up for (the pending line) before the block is
// refilled and before a shorter line is read, so that a converter always sees exactly what fgets
// would have left in the input buffer.
class CLineReader
{
  public:
    CLineReader(std::FILE* pFile, char* pBlock, std::size_t nDirectMin)
        : m_pFile(pFile), m_pBlock(pBlock), m_nDirectMin(nDirectMin)
    {
    }

    // Reads the bytes up to and including the next LF, at most nLimit - 1, as fgets does into
    // pLine. Gives the number of bytes read (0 at the end of the input or on a read error, and
    // then nothing is read), in pView where the converter finds the line (pLine, or the block),
    // and in bNoNul whether the line is known to hold no NUL byte (false: not known).
    std::size_t GetLine(char* pLine, std::size_t nLimit, const char*& pView, bool& bNoNul)
    {
        const std::size_t nMax = nLimit - 1;
        bNoNul                 = false;
        if (m_nPos < m_nEnd)
        {
            const std::size_t nAvail = std::min(m_nEnd - m_nPos, nMax);
            const char* pStart       = m_pBlock + m_nPos;
            // One scan finds the LF and tells whether a NUL stands in front of it; the block's
            // data end in a NUL of their own, so the scan stops in the block.
            const char* pHit      = FindLineFeedOrNul(pStart);
            const void* pLineFeed = nullptr;
            if (*pHit == kLineFeed && static_cast<std::size_t>(pHit - pStart) < nAvail)
            {
                pLineFeed = pHit;
                bNoNul    = true;
            }
            else
            {
                pLineFeed = std::memchr(pStart, kLineFeed, nAvail);
            }
            std::size_t nTake = 0;
            if (pLineFeed != nullptr)
            {
                nTake = static_cast<std::size_t>(static_cast<const char*>(pLineFeed) - pStart) + 1;
            }
            else if (nAvail == nMax || m_bEnd)
            {
                nTake = nAvail; // a piece at the limit, or the last line of the input
            }
            if (nTake != 0)
            {
                m_nPos += nTake;
                if (nTake >= m_nDirectMin)
                {
                    m_pPending = pStart;
                    pView      = pStart;
                    return nTake;
                }
                CatchUp(pLine);
                std::memcpy(pLine, pStart, nTake);
                pLine[nTake] = '\0';
                pView        = pLine;
                return nTake;
            }
        }

        // The line runs past the end of the block.
        CatchUp(pLine);
        std::size_t nRead = 0;
        while (nRead < nMax)
        {
            if (m_nPos == m_nEnd && !Fill())
            {
                break;
            }
            const std::size_t nAvail = std::min(m_nEnd - m_nPos, nMax - nRead);
            const char* pStart       = m_pBlock + m_nPos;
            const void* pLineFeed    = std::memchr(pStart, kLineFeed, nAvail);
            const std::size_t nTake =
                pLineFeed != nullptr
                    ? static_cast<std::size_t>(static_cast<const char*>(pLineFeed) - pStart) + 1
                    : nAvail;
            std::memcpy(pLine + nRead, pStart, nTake);
            nRead += nTake;
            m_nPos += nTake;
            if (pLineFeed != nullptr)
            {
                break;
            }
        }
        pView = pLine;
        if (m_bFailed)
        {
            return 0;
        }
        if (nRead != 0)
        {
            pLine[nRead] = '\0';
        }
        return nRead;
    }

    [[nodiscard]] bool Failed() const { return m_bFailed; }
    [[nodiscard]] int Errno() const { return m_nErrno; }

  private:
    // Makes the copy of the pending line into the input buffer, as far as a converter can see.
    void CatchUp(char* pLine)
    {
        if (m_pPending != nullptr)
        {
            std::memcpy(pLine, m_pPending, m_nDirectMin);
            m_pPending = nullptr;
        }
    }

    bool Fill()
    {
        if (m_bEnd || m_bFailed)
        {
            return false;
        }
        errno        = 0;
        const auto n = std::fread(m_pBlock, 1, kBlockSize, m_pFile);
        if (std::ferror(m_pFile) != 0)
        {
            m_bFailed = true;
            m_nErrno  = errno != 0 ? errno : EIO;
            return false;
        }
        m_nPos      = 0;
        m_nEnd      = n;
        m_pBlock[n] = '\0'; // the end mark of FindLineFeedOrNul
        if (n < kBlockSize)
        {
            m_bEnd = true; // a short read of a regular stream is the end of the input
        }
        return n != 0;
    }

    std::FILE* m_pFile;
    char* m_pBlock;
    std::size_t m_nDirectMin;
    const char* m_pPending = nullptr;
    std::size_t m_nPos     = 0;
    std::size_t m_nEnd     = 0;
    bool m_bEnd            = false;
    bool m_bFailed         = false;
    int m_nErrno           = 0;
};

// fputs over a block buffer of its own; remembers the first write error.
class CLineWriter
{
  public:
    CLineWriter(std::FILE* pFile, char* pBlock) : m_pFile(pFile), m_pBlock(pBlock) {}

    // Writes the bytes of pszLine in front of its first NUL.
    void PutLine(const char* pszLine) { Put(pszLine, std::strlen(pszLine)); }

    // Room for nData bytes (at most a block) at the end of what is buffered, to be filled and then
    // committed; null after a write error.
    char* Reserve(std::size_t nData)
    {
        if (nData > kBlockSize - m_nUsed)
        {
            FlushBlock();
        }
        return m_bFailed ? nullptr : m_pBlock + m_nUsed;
    }
    void Commit(std::size_t nData) { m_nUsed += nData; }

    // Writes out what is buffered and flushes the stream; false when any write failed.
    bool Finish()
    {
        FlushBlock();
        if (!m_bFailed && std::fflush(m_pFile) != 0)
        {
            Fail();
        }
        return !m_bFailed;
    }

    [[nodiscard]] bool Failed() const { return m_bFailed; }
    [[nodiscard]] int Errno() const { return m_nErrno; }

  private:
    void Put(const char* pData, std::size_t nData)
    {
        if (m_bFailed)
        {
            return;
        }
        if (nData > kBlockSize - m_nUsed)
        {
            FlushBlock();
        }
        if (nData >= kBlockSize)
        {
            Write(pData, nData);
            return;
        }
        std::memcpy(m_pBlock + m_nUsed, pData, nData);
        m_nUsed += nData;
    }

    void FlushBlock()
    {
        if (m_nUsed != 0 && !m_bFailed)
        {
            Write(m_pBlock, m_nUsed);
        }
        m_nUsed = 0;
    }

    void Write(const char* pData, std::size_t nData)
    {
        errno = 0;
        if (std::fwrite(pData, 1, nData, m_pFile) != nData)
        {
            Fail();
        }
    }

    void Fail()
    {
        m_bFailed = true;
        m_nErrno  = errno != 0 ? errno : EIO;
    }

    std::FILE* m_pFile;
    char* m_pBlock;
    std::size_t m_nUsed = 0;
    bool m_bFailed      = false;
    int m_nErrno        = 0;
};

// The working memory of one call: the two line buffers and the two blocks.
struct Buffers
{
    char input[kLineBufferSize];
    char output[kLineBufferSize + 1];
    char readBlock[kBlockSize + 1]; // with room for an end mark
    char writeBlock[kBlockSize];
};

// How a full-length record line may be written straight into the write block.
//
// A record line of exactly the input record length, with no NUL byte and no LF but its last one,
// converts to an output record whose bytes all come either from the line (the fields; no NUL and
// the one LF at its end, since the line end lands on the output's line end) or from the output
// buffer's own bytes where no field writes: spaces, while no cut has put a NUL in front of the
// record end. The written line is then exactly that record, and the output buffer is left as the
// fputs path would leave it but for the NUL that the cut puts right behind the record. So such a
// record can be built in the write block: the unwritten runs as spaces, then the fields.
struct DirectWritePlan
{
    struct Gap
    {
        std::uint32_t nOffset, nLength;
    };
    bool bEnabled     = false;
    Gap gaps[8]       = {};
    std::size_t nGaps = 0;
};

DirectWritePlan DirectWritePlanOf(Direction direction, int nFileType)
{
    DirectWritePlan plan;
    if (nFileType == kFileTypeKet5)
    {
        // ket5 leaves QX2 709-836 unwritten; its line end goes from QX3 4000 to QX2 837.
        if (direction == Direction::ToQx2)
        {
            plan.bEnabled = true;
            plan.gaps[0]  = {709, 128};
            plan.nGaps    = 1;
        }
        return plan;
    }
    const FieldTable table = GetFieldTable(nFileType);
    if (table.nRows == 0)
    {
        return plan;
    }
    const RecordLength record = GetRecordLength(nFileType);
    const std::uint32_t nIn   = direction == Direction::ToQx2 ? record.qx3 : record.qx2;
    const std::uint32_t nOut  = direction == Direction::ToQx2 ? record.qx2 : record.qx3;
    std::vector<bool> covered(nOut, false);
    bool bLineEndMaps = false;
    for (std::size_t i = 0; i < table.nRows; ++i)
    {
        const FieldMap& field = table.pRows[i];
        const std::uint32_t nFrom =
            direction == Direction::ToQx2 ? field.qx3Offset : field.qx2Offset;
        const std::uint32_t nTo = direction == Direction::ToQx2 ? field.qx2Offset : field.qx3Offset;
        std::fill(covered.begin() + nTo, covered.begin() + nTo + field.length, true);
        if (nFrom <= nIn - 1 && nIn - 1 < nFrom + field.length)
        {
            bLineEndMaps = nTo + (nIn - 1 - nFrom) == nOut - 1;
        }
    }
    if (!bLineEndMaps)
    {
        return plan;
    }
    for (std::uint32_t i = 0; i < nOut;)
    {
        if (covered[i])
        {
            ++i;
            continue;
        }
        std::uint32_t j = i;
        while (j < nOut && !covered[j])
        {
            ++j;
        }
        if (plan.nGaps == std::size(plan.gaps))
        {
            return DirectWritePlan{}; // more runs than the plan holds: no shortcut
        }
        plan.gaps[plan.nGaps++] = {i, j - i};
        i                       = j;
    }
    plan.bEnabled = true;
    return plan;
}

bool IsSameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

void SetProgressRegistration(HWND hWnd, UINT nMsg)
{
    g_hProgressWnd = hWnd;
    g_nProgressMsg = nMsg;
}

LRESULT ReportProgress(std::uint64_t nLine, std::uint32_t nEstimate)
{
    if (g_hProgressWnd == nullptr || g_nProgressMsg == 0)
    {
        return 1;
    }
    Sleep(0);
    return SendMessageA(g_hProgressWnd, g_nProgressMsg, static_cast<WPARAM>(nLine),
                        static_cast<LPARAM>(nEstimate));
}

char* CutAfterNewline(char* pBuffer, std::size_t nLength, char nEnd)
{
    const void* pFound = std::memchr(pBuffer, nEnd, nLength);
    if (pFound != nullptr)
    {
        static_cast<char*>(const_cast<void*>(pFound))[1] = '\0';
    }
    else
    {
        pBuffer[nLength] = '\0';
    }
    return pBuffer;
}

bool QueryFileSize(const char* pszPath, std::uint32_t& nSize)
{
    struct stat status
    {
    };
    if (::stat(pszPath, &status) != 0 || status.st_size < 0 ||
        static_cast<std::uintmax_t>(status.st_size) > std::numeric_limits<std::uint32_t>::max())
    {
        return false;
    }
    nSize = static_cast<std::uint32_t>(status.st_size);
    return true;
}

const char* DescribeStatus(ConversionStatus status)
{
    switch (status)
    {
    case ConversionStatus::Completed:
        return "converted";
    case ConversionStatus::StoppedByWindow:
        return "stopped by the progress window";
    case ConversionStatus::NoFileType:
        return "no file type for the index or the name";
    case ConversionStatus::NoConverter:
        return "no converter for this type and direction (ket5 converts to QX2 only)";
    case ConversionStatus::InputOpenFailed:
        return "the input cannot be opened";
    case ConversionStatus::SameFile:
        return "the input and the output are the same file";
    case ConversionStatus::OutputOpenFailed:
        return "the output cannot be opened for writing";
    case ConversionStatus::ReadFailed:
        return "reading the input failed";
    case ConversionStatus::WriteFailed:
        return "writing the output failed";
    }
    return "unknown status";
}

ConversionResult ConvertFile(Direction direction, int nFileType, const char* pszInputPath,
                             const char* pszOutputPath, FileSizeQuery querySize)
{
    if (pszInputPath == nullptr || pszOutputPath == nullptr)
    {
        return {ConversionStatus::InputOpenFailed, 0, EINVAL};
    }

    // 1 and 2: the type and its converter.
    if (nFileType == kNoFileType)
    {
        nFileType =
            FindFileType(direction == Direction::ToQx2 ? Format::Qx3 : Format::Qx2, pszInputPath);
        if (nFileType == kNoFileType)
        {
            return {ConversionStatus::NoFileType, 0, 0};
        }
    }
    if (nFileType < 0 || nFileType >= kFileTypeCount)
    {
        return {ConversionStatus::NoFileType, 0, 0};
    }
    const RecordConverter convert = GetRecordConverter(direction, nFileType);
    if (convert == nullptr)
    {
        return {ConversionStatus::NoConverter, 0, 0};
    }

    // 3: the input. A folder opens too; reading it fails below.
    CStream input(std::fopen(pszInputPath, "rb"));
    if (input.Get() == nullptr)
    {
        return {ConversionStatus::InputOpenFailed, 0, errno};
    }
    std::setvbuf(input.Get(), nullptr, _IONBF, 0);

    // The output must not be the input: opening it for writing would empty the input unread.
    struct stat inputStatus
    {
    };
    struct stat outputStatus
    {
    };
    if (::fstat(fileno(input.Get()), &inputStatus) == 0 &&
        ::stat(pszOutputPath, &outputStatus) == 0 && IsSameFile(inputStatus, outputStatus))
    {
        return {ConversionStatus::SameFile, 0, 0};
    }

    // 4: the output, created or emptied.
    CStream output(std::fopen(pszOutputPath, "wb"));
    if (output.Get() == nullptr)
    {
        return {ConversionStatus::OutputOpenFailed, 0, errno};
    }
    std::setvbuf(output.Get(), nullptr, _IONBF, 0);
    const bool bRegularOutput =
        ::fstat(fileno(output.Get()), &outputStatus) == 0 && S_ISREG(outputStatus.st_mode);
    auto Fail = [&](ConversionStatus status, int nErrno, std::uint64_t nLines) {
        input.Close();
        output.Close();
        if (bRegularOutput)
        {
            std::remove(pszOutputPath);
        }
        return ConversionResult{status, nLines, nErrno};
    };

    // 5: the size for the estimate; 0 when the file-status call fails.
    std::uint32_t nSize = 0;
    if (!querySize(pszInputPath, nSize))
    {
        nSize = 0;
    }

    // 6: the buffers. The output buffer is filled with spaces once; the input buffer starts out
    // as NUL bytes, which is what a converter copies past the end of a short first line.
    std::unique_ptr<Buffers> pBuffers(new (std::nothrow) Buffers);
    if (pBuffers == nullptr)
    {
        return Fail(ConversionStatus::ReadFailed, ENOMEM, 0);
    }
    char* const pIn  = pBuffers->input;
    char* const pOut = pBuffers->output;
    std::memset(pIn, 0, kLineBufferSize);
    std::memset(pOut, kSpace, kLineBufferSize);
    pOut[kLineBufferSize] = '\0';

    // A converter reads no input byte at or past the input record length of its type.
    const RecordLength record    = GetRecordLength(nFileType);
    const std::size_t nDirectMin = direction == Direction::ToQx2 ? record.qx3 : record.qx2;
    CLineReader reader(input.Get(), pBuffers->readBlock, nDirectMin);
    CLineWriter writer(output.Get(), pBuffers->writeBlock);
    std::uint32_t nEstimate = 0;
    std::uint64_t nLines    = 0;
    ConversionStatus status = ConversionStatus::Completed;

    // 7: line by line.
    const DirectWritePlan direct = DirectWritePlanOf(direction, nFileType);
    bool bBufferClean            = true; // no cut has put a NUL in front of the record end
    const std::size_t nOutLength = direction == Direction::ToQx2 ? record.qx2 : record.qx3;
    const char* pLine            = pIn;
    std::size_t nRead            = 0;
    bool bNoNul                  = false;
    while ((nRead = reader.GetLine(pIn, kLineBufferSize, pLine, bNoNul)) != 0)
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
        if (ReportProgress(nLines + 1, nEstimate) == 0)
        {
            status = ConversionStatus::StoppedByWindow;
            break;
        }
        if (direct.bEnabled && bBufferClean && nRead == nDirectMin && pNul == nullptr &&
            pLine[nRead - 1] == kLineFeed)
        {
            char* pTarget = writer.Reserve(nOutLength);
            if (pTarget != nullptr)
            {
                for (std::size_t i = 0; i < direct.nGaps; ++i)
                {
                    std::memset(pTarget + direct.gaps[i].nOffset, kSpace, direct.gaps[i].nLength);
                }
                convert(pTarget, pLine);
                writer.Commit(nOutLength);
            }
            pOut[nOutLength] = '\0'; // where the cut behind the record's LF puts it
        }
        else
        {
            convert(pOut, pLine);
            CutAfterNewline(pOut, kLineBufferSize, kLineFeed);
            writer.PutLine(pOut);
            // An LF in front of the record end put the cut's NUL inside the record, where it may
            // stay for the later lines.
            if (std::memchr(pOut, kLineFeed, nOutLength - 1) != nullptr)
            {
                bBufferClean = false;
            }
        }
        if (writer.Failed())
        {
            return Fail(ConversionStatus::WriteFailed, writer.Errno(), nLines);
        }
        ++nLines;
    }
    if (reader.Failed())
    {
        return Fail(ConversionStatus::ReadFailed, reader.Errno(), nLines);
    }

    // 8: close the input, then the output; a write error may show only now.
    input.Close();
    if (!writer.Finish())
    {
        return Fail(ConversionStatus::WriteFailed, writer.Errno(), nLines);
    }
    errno = 0;
    if (!output.Close())
    {
        const int nErrno = errno != 0 ? errno : EIO;
        if (bRegularOutput)
        {
            std::remove(pszOutputPath);
        }
        return {ConversionStatus::WriteFailed, nLines, nErrno};
    }
    return {status, nLines, 0};
}

} // namespace tovra
