// Helpers of the archiver tests: CRC-32, archives made with our writer (and patched where a hostile
// archive is needed); the temporary folders, files and tmpfs mounts of the shared test support.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tovra/lha/ArchiveWriter.h"
#include "tovra/test/TestSupport.h"

namespace tovra::lha::test
{

using ::tovra::test::Bytes;
using ::tovra::test::ListFolder;  // every name in a folder, sorted
using ::tovra::test::RandomBytes; // bytes that do not compress (a fixed-seed generator)
using ::tovra::test::ToBytes;

// The shared temporary folder, its path as a std::filesystem::path.
class CTempDir : public ::tovra::test::CTempFolder
{
  public:
    CTempDir() : CTempFolder("tovra-lha") {}
    [[nodiscard]] const std::filesystem::path& Path() const { return m_path; }

  private:
    std::filesystem::path m_path{CTempFolder::FsPath()};
};

// The shared tmpfs mount (Mounted() false where this machine cannot mount one: tests then skip),
// its path as a std::filesystem::path.
class CTmpfsMount : public ::tovra::test::CTmpfsMount
{
  public:
    CTmpfsMount(unsigned sizeKiB, bool bReadOnly) : ::tovra::test::CTmpfsMount(sizeKiB, bReadOnly)
    {
    }
    [[nodiscard]] const std::filesystem::path& Path() const { return m_path; }

  private:
    std::filesystem::path m_path{std::filesystem::u8path(::tovra::test::CTmpfsMount::Path())};
};

inline Bytes ReadFile(const std::filesystem::path& path)
{
    return ::tovra::test::ReadBytes(path);
}
inline void WriteFile(const std::filesystem::path& path, const Bytes& data)
{
    ::tovra::test::WriteBytes(path, data);
}
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size);
inline std::uint32_t Crc32(const Bytes& data)
{
    return Crc32(data.data(), data.size());
}

struct MemberSpec
{
    std::string name;
    Bytes content;
};
// Writes an archive of `members` with CArchiveWriter; the sources are written to a scratch folder.
void MakeArchive(const std::filesystem::path& archive, const std::vector<MemberSpec>& members,
                 Method method = Method::Lh5);

// In a level-2 archive written by our writer: replaces the 0x01 name of the member whose header
// starts at `offset` by `name` (same length) and fixes the header CRC.
void PatchMemberName(Bytes& archive, std::size_t offset, const std::string& name);

} // namespace tovra::lha::test
