// The buffered line reader and writer.
#include "LineIo.h"

#include <algorithm>
#include <cstring>

namespace tovra
{
namespace
{

constexpr char kLineFeed   = '\n';
constexpr std::size_t kMax = kLineBufferSize - 1; // the most bytes fgets puts into a line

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

} // namespace

char* CutAfterNewline(char* pBuffer, std::size_t nLength, char nEnd)
{
    void* pFound = std::memchr(pBuffer, nEnd, nLength);
    if (pFound != nullptr)
    {
        static_cast<char*>(pFound)[1] = '\0';
    }
    else
    {
        pBuffer[nLength] = '\0';
    }
    return pBuffer;
}

// ---- Reading ------------------------------------------------------------------------------------
//
// The block holds the data read in its aligned read area, behind an end mark (a NUL) that stops
// the scan for the line end. When the data run out in the middle of a line, the unread end, less
// than one line, moves to the room in front of the read area and the area is read again: every
// line then lies whole in the block, and every read lands on an aligned address.
//
// A converter reads its input line only below nConverterReach. A line at least that long is
// therefore handed over where it lies in the block: the line buffer would hold that line in all
// the bytes the converter can see. The copy into the line buffer is made up for (the pending
// line) before the block is refilled and before a shorter line is read, so that a converter
// always sees exactly what fgets would have left in the line buffer.

CLineReader::CLineReader(CInputFile& file, char* pBlock, char* pLine, std::size_t nConverterReach,
                         CLineWriter* pWriter)
    : m_file(file), m_pArea(pBlock + kReaderCarry), m_pLine(pLine),
      m_nReach(std::min(nConverterReach, kLineBufferSize)), m_pWriter(pWriter)
{
    m_pPos  = m_pArea;
    m_pEnd  = m_pArea;
    *m_pEnd = '\0';
}

std::size_t CLineReader::GetLine(char*& pView, bool& bNoNul)
{
    bNoNul = false;
    for (;;)
    {
        const std::size_t nAvail = std::min(static_cast<std::size_t>(m_pEnd - m_pPos), kMax);
        if (nAvail != 0)
        {
            char* const pStart = m_pPos;
            // One scan finds the LF and tells whether a NUL stands in front of it.
            const char* pHit       = FindLineFeedOrNul(pStart);
            const std::size_t nHit = static_cast<std::size_t>(pHit - pStart);
            std::size_t nTake      = 0;
            if (*pHit == kLineFeed && nHit < nAvail)
            {
                nTake = nHit + 1;
            }
            else
            {
                // A NUL came first (the LF may follow), or no line end lies within the limit.
                const void* pLineFeed =
                    nHit < nAvail ? std::memchr(pHit, kLineFeed, nAvail - nHit) : nullptr;
                if (pLineFeed != nullptr)
                {
                    nTake =
                        static_cast<std::size_t>(static_cast<const char*>(pLineFeed) - pStart) + 1;
                }
                else if (nAvail == kMax || m_bEnd)
                {
                    nTake = nAvail; // a piece at the limit, or the last line of the input
                }
            }
            if (nTake != 0)
            {
                // The first LF or NUL is the line's own LF, or lies behind the line.
                bNoNul = nHit >= nTake || (nHit == nTake - 1 && *pHit == kLineFeed);
                m_pPos += nTake;
                if (nTake >= m_nReach)
                {
                    m_pPending = pStart;
                    pView      = pStart;
                    return nTake;
                }
                CatchUp();
                std::memcpy(m_pLine, pStart, nTake);
                m_pLine[nTake] = '\0';
                pView          = m_pLine;
                return nTake;
            }
        }
        else if (m_bEnd)
        {
            return 0;
        }
        if (!Fill())
        {
            pView = m_pLine;
            return 0;
        }
    }
}

void CLineReader::CatchUp()
{
    if (m_pPending != nullptr)
    {
        std::memcpy(m_pLine, m_pPending, m_nReach);
        m_pPending = nullptr;
    }
}

bool CLineReader::Fill()
{
    if (m_bEnd || m_bFailed)
    {
        return false;
    }
    // Nothing may point into the block once it moves.
    if (m_pWriter != nullptr)
    {
        m_pWriter->ReleaseInPlace();
    }
    CatchUp();
    const std::size_t nRest = static_cast<std::size_t>(m_pEnd - m_pPos); // less than a line
    std::memmove(m_pArea - nRest, m_pPos, nRest);
    m_pPos                = m_pArea - nRest;
    m_pEnd                = m_pArea;
    const long long nRead = m_file.Read(m_pArea, kReadBlockSize);
    if (nRead < 0)
    {
        m_bFailed = true;
        m_nErrno  = m_file.Errno();
        *m_pEnd   = '\0';
        return false;
    }
    if (nRead == 0)
    {
        m_bEnd = true;
    }
    m_pEnd  = m_pArea + nRead;
    *m_pEnd = '\0'; // the end mark of FindLineFeedOrNul
    return true;
}

// ---- Writing ------------------------------------------------------------------------------------
//
// At any time either the block or the bytes held in place are empty: each kind is written out
// before the other kind is taken, so the output keeps the order of the lines.

void CLineWriter::PutLine(const char* pszLine)
{
    const std::size_t nData = std::strlen(pszLine);
    char* pTarget           = Reserve(nData);
    if (pTarget != nullptr)
    {
        std::memcpy(pTarget, pszLine, nData);
        Commit(nData);
    }
}

char* CLineWriter::Reserve(std::size_t nData)
{
    ReleaseInPlace();
    if (nData > kWriterBlockBytes - m_nUsed)
    {
        FlushBlock(); // only after bytes held in place left the block unaligned
    }
    return m_bFailed ? nullptr : m_pBlock + m_nUsed;
}

void CLineWriter::Commit(std::size_t nData)
{
    m_nUsed += nData;
    WriteFullBlock();
}

// Writes the buffered bytes up to the next multiple of kWriteBlockSize in the file, when they
// reach it, and moves the rest (less than a line) to the front of the block.
void CLineWriter::WriteFullBlock()
{
    const std::size_t nToBoundary =
        kWriteBlockSize - static_cast<std::size_t>(m_nOffset % kWriteBlockSize);
    if (m_nUsed < nToBoundary || m_bFailed)
    {
        return;
    }
    Write(m_pBlock, nToBoundary);
    m_nUsed -= nToBoundary;
    std::memmove(m_pBlock, m_pBlock + nToBoundary, m_nUsed);
}

void CLineWriter::PutInPlace(const char* pData, std::size_t nData)
{
    if (m_bFailed)
    {
        return;
    }
    if (m_nInPlace != 0 && m_pInPlace + m_nInPlace == pData)
    {
        m_nInPlace += nData;
        return;
    }
    ReleaseInPlace();
    FlushBlock();
    m_pInPlace = pData;
    m_nInPlace = nData;
}

void CLineWriter::ReleaseInPlace()
{
    if (m_nInPlace != 0)
    {
        if (!m_bFailed)
        {
            Write(m_pInPlace, m_nInPlace);
        }
        m_pInPlace = nullptr;
        m_nInPlace = 0;
    }
}

bool CLineWriter::Finish()
{
    ReleaseInPlace();
    FlushBlock();
    return !m_bFailed;
}

void CLineWriter::FlushBlock()
{
    if (m_nUsed != 0 && !m_bFailed)
    {
        Write(m_pBlock, m_nUsed);
    }
    m_nUsed = 0;
}

void CLineWriter::Write(const char* pData, std::size_t nData)
{
    if (!m_file.Write(pData, nData))
    {
        m_bFailed = true;
        m_nErrno  = m_file.Errno();
        return;
    }
    m_nOffset += nData;
}

} // namespace tovra
