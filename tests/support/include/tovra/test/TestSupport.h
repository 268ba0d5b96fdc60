// Helpers shared by the test programs (the child process and the permission test are POSIX only).
// They throw std::runtime_error when the machine fails them (no temporary folder, an unreadable
// file), so a test stops at the real cause instead of comparing against an empty string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace tovra::test
{

using Bytes = std::vector<std::uint8_t>;

// A fresh folder under the system's temporary folder ($TMPDIR or /tmp), named "<tag>-XXXXXX",
// removed with everything in it when the object goes (links are removed, never followed).
class CTempFolder
{
  public:
    explicit CTempFolder(std::string_view tag = "tovra-test");
    ~CTempFolder();
    CTempFolder(const CTempFolder&)            = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    [[nodiscard]] const std::string& Path() const { return m_strPath; }
    [[nodiscard]] std::filesystem::path FsPath() const { return m_strPath; }
    // Path() + "/" + name.
    [[nodiscard]] std::string operator/(std::string_view name) const;

  private:
    std::string m_strPath;
};

// The whole content of a file; throws when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
Bytes ReadBytes(const std::filesystem::path& path);
// Creates or truncates the file with exactly these bytes; throws when it cannot be written.
void WriteFile(const std::filesystem::path& path, std::string_view content);
void WriteBytes(const std::filesystem::path& path, const Bytes& content);
Bytes ToBytes(std::string_view text);

// True when the name exists in any form (a dangling symbolic link too).
bool Exists(const std::filesystem::path& path);
// Every name in `folder`, sorted; throws when it cannot be read.
std::vector<std::string> ListFolder(const std::filesystem::path& folder);

// `size` bytes from a fixed-seed generator (mt19937, the top byte of each draw): they do not
// compress, and the same seed gives the same bytes on every machine.
Bytes RandomBytes(std::size_t size, std::uint32_t seed);

// Runs `command` through /bin/sh; returns its exit status (-1 if it could not run or ended by a
// signal) and, when asked, its standard output and error together.
int RunShell(const std::string& command, std::string* output = nullptr);
// `text` quoted for /bin/sh.
std::string ShellQuote(std::string_view text);

#ifndef _WIN32
// A tmpfs of `sizeKiB` mounted on a fresh folder (read-only when asked). Mounted() is false where
// this machine cannot mount one (not root, no mount namespace); Why() says why, for the skip.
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

// True when permission bits do not bind this process (root): tests of unreadable or read-only
// folders skip then.
bool PermissionsAreIgnored();

// A child process running `body` (its exit status is body's return value). The child can tell the
// parent it is ready by writing to the pipe it is given; the parent waits with WaitUntilReady().
// The destructor kills (SIGKILL) and reaps a child still running.
class CChildProcess
{
  public:
    explicit CChildProcess(std::function<int(int nReadyFd)> body);
    ~CChildProcess();
    CChildProcess(const CChildProcess&)            = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    [[nodiscard]] pid_t Pid() const { return m_pid; }
    // Reads what the child wrote before writing a '\n' on its ready pipe (its message, may be "");
    // throws when the child ended without doing so.
    std::string WaitUntilReady();
    // Sends `signal` and reaps the child; returns its wait status.
    int Kill(int signal);
    // Waits for the child to end; returns its exit status, or -1 if a signal ended it.
    int Wait();

  private:
    pid_t m_pid    = -1;
    int m_nReadyFd = -1;
};

// In the child's body: tells the parent it is ready, with an optional one-line message.
void SignalReady(int nReadyFd, std::string_view message = {});
#endif // !_WIN32

} // namespace tovra::test
