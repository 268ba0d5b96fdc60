// Helpers of the writer tests: temporary folders, files, running the independent readers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tovra::lha::test
{

using Bytes = std::vector<std::uint8_t>;

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class CTempDir
{
  public:
    CTempDir();
    ~CTempDir();
    CTempDir(const CTempDir&)            = delete;
    CTempDir& operator=(const CTempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

void WriteFile(const std::filesystem::path& path, const Bytes& bytes);
Bytes ReadFile(const std::filesystem::path& path);
void SetMtime(const std::filesystem::path& path, std::int64_t seconds);

// Runs a command through the shell; returns its exit status and its output (stdout + stderr).
int RunShell(const std::string& command, std::string* output = nullptr);
// A path quoted for the shell.
std::string ShellQuote(const std::string& text);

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
