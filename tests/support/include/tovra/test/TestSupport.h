// Helpers shared by the test programs, on every system (the POSIX-only ones, the permission test
// and the child process, are in PosixSupport.h, included here on POSIX systems).
// They throw std::runtime_error when the machine fails them (no temporary folder, an unreadable
// file), so a test stops at the real cause instead of comparing against an empty string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tovra::test
{

using Bytes = std::vector<std::uint8_t>;

// A path as the helpers take it: a std::filesystem::path as it is, a narrow text as UTF-8 (the
// product's paths are UTF-8 on every system; on Windows a plain std::filesystem::path of a narrow
// text would read it in the ANSI code page).
class AnyPath
{
  public:
    AnyPath(const std::filesystem::path& path) : m_path(path) {}
    AnyPath(const std::string& text) : m_path(std::filesystem::u8path(text)) {}
    AnyPath(const char* text) : m_path(std::filesystem::u8path(text)) {}
    [[nodiscard]] const std::filesystem::path& Get() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

// The path's text as UTF-8 (on Windows with its own separators, as the path holds them).
std::string Utf8(const std::filesystem::path& path);

// A fresh folder under the system's temporary folder ($TMPDIR or /tmp; GetTempPath on Windows),
// named "<tag>-XXXXXX", removed with everything in it when the object goes (links are removed,
// never followed).
class CTempFolder
{
  public:
    explicit CTempFolder(std::string_view tag = "tovra-test");
    ~CTempFolder();
    CTempFolder(const CTempFolder&)            = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    [[nodiscard]] const std::string& Path() const { return m_strPath; }
    [[nodiscard]] std::filesystem::path FsPath() const
    {
        return std::filesystem::u8path(m_strPath);
    }
    // Path() + "/" + name. Path() is UTF-8, with the system's separators up to the folder itself.
    [[nodiscard]] std::string operator/(std::string_view name) const;

  private:
    std::string m_strPath;
};

// A tmpfs of `sizeKiB` mounted on a fresh folder (read-only when asked), for tests of a full or
// read-only file system. Mounted() is false where this machine cannot mount one (not root, no
// mount namespace, Windows); Why() says why, for the skip.
class CTmpfsMount
{
  public:
    explicit CTmpfsMount(unsigned sizeKiB, bool bReadOnly = false);
    ~CTmpfsMount();
    CTmpfsMount(const CTmpfsMount&)            = delete;
    CTmpfsMount& operator=(const CTmpfsMount&) = delete;

    [[nodiscard]] bool Mounted() const { return m_bMounted; }
    [[nodiscard]] const std::string& Why() const { return m_strWhy; }
    [[nodiscard]] const std::string& Path() const { return m_folder.Path(); }
    [[nodiscard]] std::string operator/(std::string_view name) const { return m_folder / name; }

  private:
    CTempFolder m_folder{"tovra-mnt"};
    bool m_bMounted = false;
    std::string m_strWhy;
};

// The whole content of a file; throws when it cannot be read.
std::string ReadFile(const AnyPath& path);
Bytes ReadBytes(const AnyPath& path);
// Creates or truncates the file with exactly these bytes; throws when it cannot be written.
void WriteFile(const AnyPath& path, std::string_view content);
void WriteBytes(const AnyPath& path, const Bytes& content);
Bytes ToBytes(std::string_view text);

// fopen of the path (its wide name on Windows); nullptr when it fails, errno set.
std::FILE* OpenStdio(const AnyPath& path, const char* mode);

// True when the name exists in any form (a dangling symbolic link too).
bool Exists(const AnyPath& path);
// Every name in `folder` (UTF-8), sorted; throws when it cannot be read.
std::vector<std::string> ListFolder(const AnyPath& folder);

// `size` bytes from a fixed-seed generator (mt19937, the top byte of each draw): they do not
// compress, and the same seed gives the same bytes on every machine.
Bytes RandomBytes(std::size_t size, std::uint32_t seed);

// Runs `command` through /bin/sh (cmd.exe on Windows); returns its exit status (-1 if it could not
// run or ended by a signal) and, when asked, its standard output and error together.
int RunShell(const std::string& command, std::string* output = nullptr);
// `text` quoted for /bin/sh.
std::string ShellQuote(std::string_view text);

} // namespace tovra::test

#ifndef _WIN32
#include "tovra/test/PosixSupport.h"
#endif
