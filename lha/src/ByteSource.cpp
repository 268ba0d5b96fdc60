// The two byte sources of the reader: an open file (read with pread, so that several readers of
// one descriptor never disturb each other's position) and a copy in memory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "tovra/lha/ArchiveReader.h"

namespace tovra::lha
{
namespace
{

class CFileSource final : public IByteSource
{
  public:
    CFileSource(int fd, std::uint64_t size) : m_nFd(fd), m_nSize(size) {}
    ~CFileSource() override { ::close(m_nFd); }
    CFileSource(const CFileSource&)            = delete;
    CFileSource& operator=(const CFileSource&) = delete;

    long long ReadAt(std::uint64_t offset, void* buffer, std::size_t size) override
    {
        if (offset >= m_nSize)
        {
            return 0;
        }
        for (;;)
        {
            const ssize_t got = ::pread(m_nFd, buffer, size, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR)
            {
                continue;
            }
            return got;
        }
    }
    [[nodiscard]] std::uint64_t Size() const override { return m_nSize; }

  private:
    int m_nFd;
    std::uint64_t m_nSize;
};

class CMemorySource final : public IByteSource
{
  public:
    CMemorySource(const void* data, std::size_t size)
        : m_arrBytes(static_cast<const std::uint8_t*>(data),
                     static_cast<const std::uint8_t*>(data) + size)
    {
    }
    long long ReadAt(std::uint64_t offset, void* buffer, std::size_t size) override
    {
        if (offset >= m_arrBytes.size())
        {
            return 0;
        }
        const std::size_t start = static_cast<std::size_t>(offset);
        const std::size_t count = std::min(size, m_arrBytes.size() - start);
        std::memcpy(buffer, m_arrBytes.data() + start, count);
        return static_cast<long long>(count);
    }
    [[nodiscard]] std::uint64_t Size() const override { return m_arrBytes.size(); }

  private:
    std::vector<std::uint8_t> m_arrBytes;
};

} // namespace

std::unique_ptr<IByteSource> OpenFileSource(const std::string& path, std::string& reason)
{
    // O_NONBLOCK: opening a FIFO must not wait for a writer; fstat then refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
    {
        reason = "cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
    {
        reason = "cannot read the status of " + path + ": " + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode))
    {
        reason = path + " is not a regular file";
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<CFileSource>(fd, static_cast<std::uint64_t>(st.st_size));
}

std::unique_ptr<IByteSource> MakeMemorySource(const void* data, std::size_t size)
{
    return std::make_unique<CMemorySource>(data, size);
}

} // namespace tovra::lha
