// Helpers of the archiver tests: private temporary folders, files, CRC-32, archives made with our
// writer (and patched where a hostile archive is needed), and small tmpfs mounts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tovra/lha/ArchiveWriter.h"

namespace tovra::lha::test
{

using Bytes = std::vector<std::uint8_t>;

// A fresh folder (mkdtemp) removed with everything in it when the object goes.
class CTempDir
{
  public:
    CTempDir();
    ~CTempDir();
    CTempDir(const CTempDir&)            = delete;
    CTempDir& operator=(const CTempDir&) = delete;
    [[nodiscard]] const std::filesystem::path& Path() const { return m_path; }
    [[nodiscard]] std::string operator/(const std::string& name) const
    {
        return (m_path / name).string();
    }

  private:
    std::filesystem::path m_path;
};

// A tmpfs of `sizeKiB` mounted on a fresh folder (read-only when asked); Mounted() is false when
// this machine cannot mount one (not root, no mount namespace): tests then skip.
class CTmpfsMount
{
  public:
    CTmpfsMount(unsigned sizeKiB, bool bReadOnly);
    ~CTmpfsMount();
    CTmpfsMount(const CTmpfsMount&)            = delete;
    CTmpfsMount& operator=(const CTmpfsMount&) = delete;
    [[nodiscard]] bool Mounted() const { return m_bMounted; }
    [[nodiscard]] std::string Why() const { return m_strWhy; }
    [[nodiscard]] const std::filesystem::path& Path() const { return m_path; }

  private:
    std::filesystem::path m_path;
    bool m_bMounted = false;
    std::string m_strWhy;
};

Bytes ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const Bytes& data);
Bytes ToBytes(const std::string& text);
// Bytes that do not compress (a fixed-seed generator).
Bytes RandomBytes(std::size_t size, std::uint32_t seed);
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size);
inline std::uint32_t Crc32(const Bytes& data)
{
    return Crc32(data.data(), data.size());
}

// Every name in `folder`, sorted.
std::vector<std::string> ListFolder(const std::filesystem::path& folder);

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
