// The line driver and the progress report.
//
// The input and output streams are opened with fopen ("rb", "wb") and left unbuffered by stdio: the
// driver keeps its own block buffers of 1 MiB in front of them, so a line is copied once from the
// block into the input line buffer and once from the output line buffer into the block. The bytes
// read and written are exactly those of fgets and fputs with the line buffers of 131072 bytes.
#include "LineDriver.h"

#include "ConverterTable.h"
#include "FileTypes.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <sys/stat.h>

namespace tovra
{
namespace
{

HWND g_hProgressWnd = nullptr;
UINT g_nProgressMsg = 0;

constexpr std::size_t kBlockSize = std::size_t{1} << 20;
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

// fgets over a block buffer of its own.
class CLineReader
{
  public:
    CLineReader(std::FILE* pFile, char* pBlock) : m_pFile(pFile), m_pBlock(pBlock) {}

    // Reads the bytes up to and including the next LF, at most nLimit - 1, into pLine and puts a
    // NUL behind them. Gives the number of bytes read; 0 at the end of the input or on a read
    // error, and then pLine is left as it was.
    std::size_t GetLine(char* pLine, std::size_t nLimit)
    {
        const std::size_t nMax = nLimit - 1;
        std::size_t nRead      = 0;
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
        m_nPos = 0;
        m_nEnd = n;
        if (n < kBlockSize)
        {
            m_bEnd = true; // a short read of a regular stream is the end of the input
        }
        return n != 0;
    }

    std::FILE* m_pFile;
    char* m_pBlock;
    std::size_t m_nPos = 0;
    std::size_t m_nEnd = 0;
    bool m_bEnd        = false;
    bool m_bFailed     = false;
    int m_nErrno       = 0;
};

// fputs over a block buffer of its own; remembers the first write error.
class CLineWriter
{
  public:
    CLineWriter(std::FILE* pFile, char* pBlock) : m_pFile(pFile), m_pBlock(pBlock) {}

    // Writes the bytes of pszLine in front of its first NUL.
    void PutLine(const char* pszLine) { Put(pszLine, std::strlen(pszLine)); }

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
    char readBlock[kBlockSize];
    char writeBlock[kBlockSize];
};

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

    CLineReader reader(input.Get(), pBuffers->readBlock);
    CLineWriter writer(output.Get(), pBuffers->writeBlock);
    std::uint32_t nEstimate = 0;
    std::uint64_t nLines    = 0;
    ConversionStatus status = ConversionStatus::Completed;

    // 7: line by line.
    while (reader.GetLine(pIn, kLineBufferSize) != 0)
    {
        if (nEstimate == 0)
        {
            const std::size_t nLength = std::strlen(pIn); // up to the first NUL, as read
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
        convert(pOut, pIn);
        CutAfterNewline(pOut, kLineBufferSize, kLineFeed);
        writer.PutLine(pOut);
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
