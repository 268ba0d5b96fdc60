// The archive writer: one level-2 header and its data per member, then the end mark.
//
// A member is written in one pass over its source. The header goes out first with the sizes and
// the CRC still 0; the data follow as they are produced; then the writer seeks back and writes
// the header again with the real values (its length depends on the name only, so it fits
// exactly). When the compressed data turn out no smaller than the source, the source is read a
// second time and the member is written over as -lh0- (stored); the CRCs of the two passes must
// agree, or the source changed under us and the member fails. Empty files are always -lh0-.
// Whatever a failed member had written is overwritten by the next member or the end mark, and
// Finish cuts the file after the end mark.
#include "tovra/lha/ArchiveWriter.h"

#include "tovra/fs/File.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sched.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "LevelTwoHeader.h"
#include "LhEncoder.h"
#include "WorkerPool.h"

namespace tovra::lha
{
namespace
{

constexpr std::size_t kCopyChunk = 64 * 1024;

struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

Status WriteAll(std::FILE* out, const void* data, std::size_t size)
{
    if (size != 0 && std::fwrite(data, 1, size, out) != size)
    {
        return Status::SystemFailure("cannot write the archive");
    }
    return Status::Ok();
}

Status SeekTo(std::FILE* file, std::uint64_t position, const char* what)
{
    if (fseeko(file, static_cast<off_t>(position), SEEK_SET) != 0)
    {
        return Status::SystemFailure(std::string("cannot seek in ") + what);
    }
    return Status::Ok();
}

// The CPUs this process may run on (at least 1).
unsigned UsableCpus()
{
#if defined(_WIN32)
    const DWORD count = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return count > 0 ? static_cast<unsigned>(count) : 1U;
#else
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
    {
        const int count = CPU_COUNT(&set);
        if (count > 0)
        {
            return static_cast<unsigned>(count);
        }
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1U;
#endif
}

} // namespace

struct CArchiveWriter::Impl
{
    std::FILE* pOut = nullptr;
    Method method   = Method::Lh5;
    WriterOptions options;
    std::unique_ptr<CWorkerPool> pPool; // made for the first member of more than one segment
    std::uint64_t nEnd = 0;             // where the next member (or the end mark) begins
    bool bFinished     = false;
    Status startStatus = Status::Ok();

    // Reads the whole source from its start, copies it to the archive and sums its CRC.
    Status CopyStored(std::FILE* source, const std::filesystem::path& path, std::uint64_t total,
                      const std::function<bool()>& shouldStop,
                      const std::function<void(std::uint64_t, std::uint64_t)>& onProgress,
                      std::uint64_t& size, std::uint16_t& crc) const
    {
        std::vector<std::uint8_t> chunk(kCopyChunk);
        size = 0;
        crc  = 0;
        for (;;)
        {
            if (shouldStop && shouldStop())
            {
                return Status::Fail("stopped");
            }
            const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), source);
            if (got == 0)
            {
                if (std::ferror(source) != 0)
                {
                    return Status::SystemFailure("cannot read " + path.u8string());
                }
                return Status::Ok();
            }
            crc = Crc16(chunk.data(), got, crc);
            size += got;
            if (Status status = WriteAll(pOut, chunk.data(), got); !status)
            {
                return status;
            }
            if (onProgress)
            {
                onProgress(size, total);
            }
        }
    }
};

CArchiveWriter::CArchiveWriter(std::FILE* out, Method method, const WriterOptions& options)
    : m_pImpl(std::make_unique<Impl>())
{
    m_pImpl->pOut    = out;
    m_pImpl->method  = method;
    m_pImpl->options = options;
    if (out == nullptr)
    {
        m_pImpl->startStatus = Status::Fail("no archive stream");
        return;
    }
    const off_t start = ftello(out);
    if (start < 0)
    {
        m_pImpl->startStatus = Status::SystemFailure("the archive stream cannot seek");
        return;
    }
    m_pImpl->nEnd = static_cast<std::uint64_t>(start);
}

CArchiveWriter::~CArchiveWriter() = default;

Status CArchiveWriter::AddFile(const std::string& memberName, const std::filesystem::path& source,
                               const std::function<bool()>& shouldStop,
                               const std::function<void(std::uint64_t, std::uint64_t)>& onProgress)
{
    Impl& impl = *m_pImpl;
    if (!impl.startStatus)
    {
        return impl.startStatus;
    }
    if (impl.bFinished)
    {
        return Status::Fail("the archive is already finished");
    }
    if (Status status = CheckStorableName(memberName); !status)
    {
        return status;
    }
    // Opened only if it is a regular file, and examined through the same handle: a name swapped
    // for a FIFO or a folder in between cannot block or fool the writer.
    fs::Result<fs::OpenedFile> opened = fs::OpenRegularForReading(source.u8string());
    if (!opened)
    {
        return Status::Fail(opened.reason());
    }
    const fs::FileInfo info            = opened->info;
    fs::Result<fs::StdioFile> inStream = opened->file.ToStdio("rb");
    if (!inStream)
    {
        return Status::Fail(inStream.reason());
    }
    FilePtr in(inStream->release());
    const std::uint64_t total = info.size;
    if (total > kMaxMemberSize)
    {
        return Status::Fail(source.u8string() + " is too large for a member (4 GiB or more)");
    }

    MemberHeader header;
    header.name          = memberName;
    header.mtime         = info.modifiedTime < 0 ? 0U
                           : static_cast<std::uint64_t>(info.modifiedTime) > 0xFFFFFFFFU
                               ? 0xFFFFFFFFU
                               : static_cast<std::uint32_t>(info.modifiedTime);
    const bool bCompress = impl.method != Method::Lh0 && total != 0;
    header.method        = MethodId(bCompress ? impl.method : Method::Lh0);

    // On any failure the member is left out: the archive ends where it ended before.
    const auto fail = [&impl](Status status) {
        (void)SeekTo(impl.pOut, impl.nEnd, "the archive");
        return status;
    };

    std::vector<std::uint8_t> bytes = BuildLevelTwoHeader(header);
    const std::uint64_t dataStart   = impl.nEnd + bytes.size();
    if (Status status = SeekTo(impl.pOut, impl.nEnd, "the archive"); !status)
    {
        return status;
    }
    if (Status status = WriteAll(impl.pOut, bytes.data(), bytes.size()); !status)
    {
        return fail(status);
    }

    std::uint64_t size       = 0;
    std::uint64_t packedSize = 0;
    std::uint16_t crc        = 0;
    bool bStored             = !bCompress;
    if (bCompress)
    {
        EncodeOptions encode;
        encode.bFast       = impl.options.bFast;
        encode.segmentSize = SegmentSizeFor(total);
        if (!encode.bFast && total > encode.segmentSize)
        {
            if (!impl.pPool)
            {
                const unsigned threads =
                    impl.options.nThreads != 0 ? impl.options.nThreads : UsableCpus();
                if (threads > 1)
                {
                    impl.pPool = std::make_unique<CWorkerPool>(threads);
                }
            }
            encode.pPool = impl.pPool.get();
        }
        EncodeResult result;
        Status status = EncodeMember(ParametersOf(impl.method), encode, in.get(), source, impl.pOut,
                                     total, shouldStop, onProgress, result);
        if (!status)
        {
            return fail(status);
        }
        if (result.bAbandoned || result.compressedSize >= result.originalSize)
        {
            // Compression does not pay: store the member instead.
            bStored            = true;
            const auto crcOne  = result.crc;
            const auto sizeOne = result.originalSize;
            std::rewind(in.get());
            if (Status seek = SeekTo(impl.pOut, dataStart, "the archive"); !seek)
            {
                return fail(seek);
            }
            if (Status copy =
                    impl.CopyStored(in.get(), source, total, shouldStop, onProgress, size, crc);
                !copy)
            {
                return fail(copy);
            }
            if (!result.bAbandoned && (crc != crcOne || size != sizeOne))
            {
                return fail(Status::Fail(source.u8string() + " changed while it was read"));
            }
            packedSize = size;
        }
        else
        {
            size       = result.originalSize;
            packedSize = result.compressedSize;
            crc        = result.crc;
        }
    }
    else
    {
        if (Status copy =
                impl.CopyStored(in.get(), source, total, shouldStop, onProgress, size, crc);
            !copy)
        {
            return fail(copy);
        }
        packedSize = size;
    }
    if (size > kMaxMemberSize)
    {
        return fail(Status::Fail(source.u8string() + " grew to 4 GiB or more while it was read"));
    }

    header.method         = MethodId(bStored ? Method::Lh0 : impl.method);
    header.originalSize   = static_cast<std::uint32_t>(size);
    header.compressedSize = static_cast<std::uint32_t>(packedSize);
    header.dataCrc        = crc;
    bytes                 = BuildLevelTwoHeader(header);
    if (Status status = SeekTo(impl.pOut, impl.nEnd, "the archive"); !status)
    {
        return fail(status);
    }
    if (Status status = WriteAll(impl.pOut, bytes.data(), bytes.size()); !status)
    {
        return fail(status);
    }
    impl.nEnd = dataStart + packedSize;
    if (Status status = SeekTo(impl.pOut, impl.nEnd, "the archive"); !status)
    {
        return status;
    }
    return Status::Ok();
}

Status CArchiveWriter::CopyRawMember(std::FILE* from, std::uint64_t offset, std::uint64_t length)
{
    Impl& impl = *m_pImpl;
    if (!impl.startStatus)
    {
        return impl.startStatus;
    }
    if (impl.bFinished)
    {
        return Status::Fail("the archive is already finished");
    }
    if (from == nullptr || length == 0)
    {
        return Status::Fail("no member to copy");
    }
    const auto fail = [&impl](Status status) {
        (void)SeekTo(impl.pOut, impl.nEnd, "the archive");
        return status;
    };
    if (Status status = SeekTo(from, offset, "the source archive"); !status)
    {
        return status;
    }
    if (Status status = SeekTo(impl.pOut, impl.nEnd, "the archive"); !status)
    {
        return status;
    }
    std::vector<std::uint8_t> chunk(kCopyChunk);
    std::uint64_t left = length;
    bool bFirst        = true;
    while (left != 0)
    {
        const std::size_t want =
            left < chunk.size() ? static_cast<std::size_t>(left) : chunk.size();
        const std::size_t got = std::fread(chunk.data(), 1, want, from);
        if (got != want)
        {
            return fail(std::ferror(from) != 0
                            ? Status::SystemFailure("cannot read the source archive")
                            : Status::Fail("the source archive ends inside the member"));
        }
        if (bFirst && chunk[0] == 0)
        {
            // A header never begins with 0x00: that byte is the end mark.
            return fail(Status::Fail("the bytes to copy do not begin with a member header"));
        }
        bFirst = false;
        if (Status status = WriteAll(impl.pOut, chunk.data(), got); !status)
        {
            return fail(status);
        }
        left -= got;
    }
    impl.nEnd += length;
    return Status::Ok();
}

Status CArchiveWriter::Finish()
{
    Impl& impl = *m_pImpl;
    if (!impl.startStatus)
    {
        return impl.startStatus;
    }
    if (impl.bFinished)
    {
        return Status::Fail("the archive is already finished");
    }
    impl.bFinished = true;
    if (Status status = SeekTo(impl.pOut, impl.nEnd, "the archive"); !status)
    {
        return status;
    }
    const std::uint8_t endMark = 0;
    if (Status status = WriteAll(impl.pOut, &endMark, 1); !status)
    {
        return status;
    }
    if (std::fflush(impl.pOut) != 0)
    {
        return Status::SystemFailure("cannot write the archive");
    }
    // A member that fell back to -lh0- or failed may have left bytes beyond the end mark.
    struct stat info
    {
    };
    const int fd = fileno(impl.pOut);
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::uint64_t>(info.st_size) > impl.nEnd + 1)
    {
        if (ftruncate(fd, static_cast<off_t>(impl.nEnd + 1)) != 0)
        {
            return Status::SystemFailure("cannot cut the archive after its end");
        }
    }
    return Status::Ok();
}

} // namespace tovra::lha
