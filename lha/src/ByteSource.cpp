// The two byte sources of the reader: an open file (read at an offset, so that several readers of
// one file never disturb each other's position) and a copy in memory.
#include <algorithm>
#include <cstring>
#include <vector>

#include "tovra/fs/File.h"
#include "tovra/lha/ArchiveReader.h"

namespace tovra::lha
{
namespace
{

class CFileSource final : public IByteSource
{
  public:
    CFileSource(fs::CFile file, std::uint64_t size) : m_file(std::move(file)), m_nSize(size) {}

    long long ReadAt(std::uint64_t offset, void* buffer, std::size_t size) override
    {
        if (offset >= m_nSize)
        {
            return 0;
        }
        const fs::Result<std::size_t> got = m_file.ReadAt(buffer, size, offset);
        return got ? static_cast<long long>(*got) : -1;
    }
    [[nodiscard]] std::uint64_t Size() const override { return m_nSize; }

  private:
    fs::CFile m_file;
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
    // Opened without blocking (a FIFO must not wait for a writer) and refused unless regular.
    fs::Result<fs::OpenedFile> opened = fs::OpenRegularForReading(path);
    if (!opened)
    {
        reason = opened.reason();
        return nullptr;
    }
    return std::make_unique<CFileSource>(std::move(opened->file), opened->info.size);
}

std::unique_ptr<IByteSource> MakeMemorySource(const void* data, std::size_t size)
{
    return std::make_unique<CMemorySource>(data, size);
}

} // namespace tovra::lha
