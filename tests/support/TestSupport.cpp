// Helpers shared by the test programs.
#include "tovra/test/TestSupport.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace tovra::test
{

namespace sfs = std::filesystem;

// Provides the file, folder and shell helpers that tests share. Paths are handed out as UTF-8
// strings, while the file functions take an AnyPath and pass its native form to the system. The
// byte versions of reading and writing go through the text versions, which open files in binary
// mode, so line ends stay untouched. Reads and writes that fail throw, so a test does not go on
// with missing data.
std::string Utf8(const sfs::path& path)
{
    return path.u8string();
}

CTempFolder::CTempFolder(std::string_view tag)
{
    static constexpr char kChars[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::mt19937 generator(device());
    // The array has 62 characters and a closing NUL, so sizeof gives 63 and the last valid index
    // is 61.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
    const sfs::path base = sfs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        std::string name = std::string(tag) + "-";
        for (int i = 0; i < 6; ++i)
            name += kChars[pick(generator)];
        std::error_code error;
        // An existing folder gives false without an error, and the loop tries another name. A real
        // error, such as a missing base folder, would recur on each attempt and so throws at once.
        if (sfs::create_directory(base / name, error))
        {
            sfs::permissions(base / name, sfs::perms::owner_all, sfs::perm_options::replace, error);
            m_strPath = Utf8(base / name);
            return;
        }
        if (error)
            throw std::runtime_error("cannot make a temporary folder in " + Utf8(base) + ": " +
                                     error.message());
    }
    throw std::runtime_error("cannot find a free temporary folder name in " + Utf8(base));
}

CTempFolder::~CTempFolder()
{
    // A test may have left a folder without write or search permission behind.
    std::error_code error;
    // Each folder gets its permissions before the iterator steps into it on the next increment;
    // remove_all could not empty a locked folder otherwise.
    for (auto it = sfs::recursive_directory_iterator(
             FsPath(), sfs::directory_options::skip_permission_denied, error);
         !error && it != sfs::recursive_directory_iterator(); it.increment(error))
    {
        // Symbolic links are left out because permissions follows them and would change a target
        // outside this folder.
        if (it->is_directory(error) && !it->is_symlink(error))
            sfs::permissions(it->path(), sfs::perms::owner_all, sfs::perm_options::add, error);
    }
    sfs::remove_all(FsPath(), error);
}

std::string CTempFolder::operator/(std::string_view name) const
{
    return m_strPath + "/" + std::string(name);
}

std::string ReadFile(const AnyPath& path)
{
    std::ifstream in(path.Get(), std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + Utf8(path.Get()));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes ReadBytes(const AnyPath& path)
{
    return ToBytes(ReadFile(path));
}

void WriteFile(const AnyPath& path, std::string_view content)
{
    std::ofstream out(path.Get(), std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closing flushes the buffer, so a write that fails only then, as on a full disk, is caught by
    // the check below.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + Utf8(path.Get()));
}

void WriteBytes(const AnyPath& path, const Bytes& content)
{
    WriteFile(path,
              std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
}

Bytes ToBytes(std::string_view text)
{
    // Each char is converted modulo 256: the byte 0x81, which is -127 where char is signed,
    // becomes 129.
    return Bytes(text.begin(), text.end());
}

std::FILE* OpenStdio(const AnyPath& path, const char* mode)
{
#ifdef _WIN32
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return ::_wfopen(path.Get().c_str(), wideMode.c_str());
#else
    return std::fopen(path.Get().c_str(), mode);
#endif
}

bool Exists(const AnyPath& path)
{
    std::error_code error;
    // Does not follow links, so a dangling symbolic link exists too.
    return sfs::exists(sfs::symlink_status(path.Get(), error));
}

std::vector<std::string> ListFolder(const AnyPath& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : sfs::directory_iterator(folder.Get()))
        names.push_back(Utf8(entry.path().filename()));
    // The directory iterator promises no order; sorting gives tests a list they can compare
    // directly.
    std::sort(names.begin(), names.end());
    return names;
}

Bytes RandomBytes(std::size_t size, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    Bytes data(size);
    // The standard fixes the output of mt19937, so a seed gives the same bytes on every platform.
    // The top 8 of the 32 bits are used directly, since the results of the standard distributions
    // differ between libraries.
    for (auto& byte : data)
        byte = static_cast<std::uint8_t>(generator() >> 24);
    return data;
}

int RunShell(const std::string& command, std::string* output)
{
#ifdef _WIN32
    std::FILE* pipe = ::_popen((command + " 2>&1").c_str(), "rb");
#else
    std::FILE* pipe  = ::popen((command + " 2>&1").c_str(), "r");
#endif
    if (pipe == nullptr)
        return -1;
    char buffer[4096];
    std::size_t got = 0;
    // The pipe is read to its end even when output is null, so the command cannot block on a full
    // pipe. Text is added to what output already holds.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) != 0)
    {
        if (output != nullptr)
            output->append(buffer, got);
    }
#ifdef _WIN32
    return ::_pclose(pipe);
#else
    const int status = ::pclose(pipe);
    // A shell ended by a signal gives -1, the same value as a pipe that could not be opened.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

#ifdef _WIN32
// Mounts nothing and keeps the reason as text, as a failed mount does on POSIX systems.
CTmpfsMount::CTmpfsMount(unsigned /*sizeKiB*/, bool /*bReadOnly*/)
    : m_strWhy("Windows has no tmpfs to mount: no small or read-only file system for this test")
{
}

CTmpfsMount::~CTmpfsMount() = default;
#endif

std::string ShellQuote(std::string_view text)
{
    std::string quoted = "'";
    for (const char c : text)
    {
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
        // added and a new one opened: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

} // namespace tovra::test
