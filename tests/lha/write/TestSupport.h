// Helpers of the writer tests: the decoders of liblhasa and input generators; temporary folders,
// files and shell commands come from the shared test support.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tovra/test/TestSupport.h"

namespace tovra::lha::test
{

using ::tovra::test::Bytes;
using ::tovra::test::RunShell;   // exit status and output (stdout + stderr) of a shell command
using ::tovra::test::ShellQuote; // a path quoted for the shell

// The shared temporary folder, its path as a std::filesystem::path.
class CTempDir : public ::tovra::test::CTempFolder
{
  public:
    CTempDir() : CTempFolder("tovra-lha-write") {}
    const std::filesystem::path& path() const { return m_path; }

  private:
    std::filesystem::path m_path{FsPath()};
};

inline void WriteFile(const std::filesystem::path& path, const Bytes& bytes)
{
    ::tovra::test::WriteBytes(path, bytes);
}
inline Bytes ReadFile(const std::filesystem::path& path)
{
    return ::tovra::test::ReadBytes(path);
}
void SetMtime(const std::filesystem::path& path, std::int64_t seconds);

// Other readers accept `archive`, and each (member name, source file) pair gives the source's
// bytes (an empty name: the archive's only member). On the build machine these are lhasa, 7-Zip
// and libarchive (bsdtar, with `bsdtarOptions`); a Windows test program cannot run those, and
// liblhasa's own reader, linked in, checks the archive there.
void ExpectOtherReadersAccept(
    const std::filesystem::path& archive,
    const std::vector<std::pair<std::string, std::filesystem::path>>& members,
    const std::string& bsdtarOptions = {});

// Bytes decoded from an LHA bit stream by liblhasa's decoder ("-lh5-" etc.), `size` of them.
Bytes DecodeWithLhasa(const std::string& method, const Bytes& stream, std::size_t size);

// Input generators.
Bytes RandomBytes(std::size_t size, std::uint32_t seed);
// Generated QX2 member data of a file type (14: uma, 5166-byte records): digits, ASCII and
// Shift-JIS text, runs of spaces, CR LF.
// Random letters of a small alphabet: short matches, many items (size / 4 or more).
Bytes ShortMatchText(std::size_t size, std::uint32_t seed);
// Random bytes of 64 values: matches seldom pay, nearly every byte is a literal item, and the
// data still shrink (6 bits a byte).
Bytes SixBitNoise(std::size_t size, std::uint32_t seed);
Bytes RecordFile(std::size_t records, std::uint32_t seed, int fileType = 14);
// Realistic QX2 member data (tovra-gen --content realistic): records much like the one before.
Bytes RealisticRecordFile(std::size_t records, std::uint32_t seed, int fileType = 14);

} // namespace tovra::lha::test
