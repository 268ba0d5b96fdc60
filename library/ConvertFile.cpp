// ConvertFile: the checks in front of the line loop, the files, and the working memory of a call.
#include "tovra/convert/ConvertFile.h"

#include "ConverterTable.h"
#include "FileAccess.h"
#include "LineDriver.h"
#include "LineIo.h"
#include "RecordPlan.h"
#include "tovra/fs/ThreadCache.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <system_error>

namespace tovra::convert
{
namespace
{

// The working memory of one call: the reader's and the writer's blocks, each on a page boundary,
// and the two line buffers. Its size is fixed, whatever the size of the file.
struct alignas(kBlockAlignment) CallBuffers
{
    char readBlock[kReaderBlockBytes];
    char writeBlock[kWriterBlockBytes];
    char input[kLineBufferSize];
    char output[kLineBufferSize + 1];
};
static_assert(offsetof(CallBuffers, readBlock) % kBlockAlignment == 0 &&
                  kReaderCarry % kBlockAlignment == 0,
              "the read area starts on a page boundary");
static_assert(offsetof(CallBuffers, writeBlock) % kBlockAlignment == 0,
              "the write block starts on a page boundary");

// Each thread keeps the working memory of its last call for its next one, so that a call
// allocates nothing once its thread has converted a file. A call made while the thread's memory
// is in use (a progress callback that converts another file) gets memory of its own.
fs::CThreadCache<CallBuffers>& CachedBuffers()
{
    static fs::CThreadCache<CallBuffers> cache;
    return cache;
}
thread_local bool t_bCachedInUse = false;

class CBufferLease
{
  public:
    CBufferLease()
    {
        if (!t_bCachedInUse)
        {
            m_pBuffers = CachedBuffers().Get();
            if (m_pBuffers == nullptr)
            {
                m_pBuffers = CachedBuffers().Keep(
                    std::unique_ptr<CallBuffers>(new (std::nothrow) CallBuffers));
            }
            m_bCached      = m_pBuffers != nullptr;
            t_bCachedInUse = m_bCached;
        }
        if (m_pBuffers == nullptr)
        {
            m_pOwn.reset(new (std::nothrow) CallBuffers);
            m_pBuffers = m_pOwn.get();
        }
    }
    CBufferLease(const CBufferLease&)            = delete;
    CBufferLease& operator=(const CBufferLease&) = delete;
    ~CBufferLease()
    {
        if (m_bCached)
        {
            t_bCachedInUse = false;
        }
    }

    [[nodiscard]] CallBuffers* Get() const { return m_pBuffers; }

  private:
    CallBuffers* m_pBuffers = nullptr;
    std::unique_ptr<CallBuffers> m_pOwn;
    bool m_bCached = false;
};

} // namespace

bool QueryFileSize(const CInputFile& input, std::uint32_t& nSize)
{
    if (input.Size() > std::numeric_limits<std::uint32_t>::max())
    {
        return false;
    }
    nSize = static_cast<std::uint32_t>(input.Size());
    return true;
}

ConvertResult ConvertFileWith(int nFileType, Direction direction, const char* pszInputPath,
                              const char* pszOutputPath, const ConvertOptions& options,
                              FileSizeQuery querySize)
{
    if (pszInputPath == nullptr || pszOutputPath == nullptr)
    {
        return {Status::InputOpenFailed, EINVAL, 0};
    }

    // The type and its converter.
    if (nFileType == kNoFileType)
    {
        nFileType = FindFileType(InputFormatOf(direction), pszInputPath);
    }
    if (!IsFileType(nFileType))
    {
        return {Status::NoFileType, 0, 0};
    }
    const RecordConverter convert = GetRecordConverter(direction, nFileType);
    if (convert == nullptr)
    {
        return {Status::NoConverter, 0, 0};
    }
    const RecordPlan& plan = GetRecordPlan(nFileType, direction);

    // The input: a regular file that can be read, and not the output. Nothing has touched the
    // output yet.
    CInputFile input;
    switch (input.Open(pszInputPath))
    {
    case OpenResult::Opened:
        break;
    case OpenResult::Failed:
        return {Status::InputOpenFailed, input.Errno(), 0};
    case OpenResult::NotRegular:
        return {Status::InputNotRegular, input.Errno(), 0};
    }
    if (input.IsSameFileAs(pszOutputPath))
    {
        return {Status::SameFile, 0, 0};
    }
    std::uint32_t nSize = 0;
    if (!querySize(input, nSize))
    {
        nSize = 0; // no estimate
    }
    CBufferLease lease;
    CallBuffers* const pBuffers = lease.Get();
    if (pBuffers == nullptr)
    {
        return {Status::ReadFailed, ENOMEM, 0};
    }

    // The output, created or emptied; removed again unless committed.
    COutputFile output;
    if (!output.Open(pszOutputPath))
    {
        return {Status::OutputOpenFailed, output.Errno(), 0};
    }

    // The output buffer is filled with spaces once; the input buffer starts out as NUL bytes,
    // which is what a converter copies past the end of a short first line.
    std::memset(pBuffers->input, 0, kLineBufferSize);
    std::memset(pBuffers->output, ' ', kLineBufferSize);
    pBuffers->output[kLineBufferSize] = '\0';

    CLineWriter writer(output, pBuffers->writeBlock);
    CLineReader reader(input, pBuffers->readBlock, pBuffers->input, plan.nInLength, &writer);
    std::uint64_t nLines = 0;
    const Status status =
        RunLines(reader, writer, convert, plan, pBuffers->output, nSize, options, nLines);
    input.Close();
    switch (status)
    {
    case Status::ReadFailed:
        return {status, reader.Errno(), nLines};
    case Status::WriteFailed:
        return {status, writer.Errno(), nLines};
    case Status::Cancelled:
        return {status, 0, nLines};
    default:
        break;
    }
    if (!writer.Finish())
    {
        return {Status::WriteFailed, writer.Errno(), nLines};
    }
    if (!output.Commit())
    {
        return {Status::WriteFailed, output.Errno(), nLines};
    }
    return {status, 0, nLines};
}

ConvertResult ConvertFile(int nFileType, Direction direction, const char* pszInputPath,
                          const char* pszOutputPath, const ConvertOptions& options)
{
    return ConvertFileWith(nFileType, direction, pszInputPath, pszOutputPath, options,
                           QueryFileSize);
}

const char* DescribeStatus(Status status)
{
    switch (status)
    {
    case Status::Completed:
        return "converted";
    case Status::Stopped:
        return "stopped by its progress report";
    case Status::Cancelled:
        return "cancelled";
    case Status::NoFileType:
        return "no file type for the index or the name";
    case Status::NoConverter:
        return "no converter for this type and direction (ket5 converts to QX2 only)";
    case Status::InputOpenFailed:
        return "the input cannot be opened";
    case Status::InputNotRegular:
        return "the input is not a regular file";
    case Status::SameFile:
        return "the input and the output are the same file";
    case Status::OutputOpenFailed:
        return "the output cannot be opened for writing";
    case Status::ReadFailed:
        return "reading the input failed";
    case Status::WriteFailed:
        return "writing the output failed";
    }
    return "unknown status";
}

std::string DescribeResult(const ConvertResult& result)
{
    std::string strText = DescribeStatus(result.status);
    if (result.nErrno != 0)
    {
        strText += ": " + std::generic_category().message(result.nErrno);
    }
    return strText;
}

} // namespace tovra::convert
