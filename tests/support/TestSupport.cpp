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
#include <cstring>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tovra::test
{

namespace sfs = std::filesystem;

CTempFolder::CTempFolder(std::string_view tag)
{
    static constexpr char kChars[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::mt19937 generator(device());
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
    const sfs::path base = sfs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        std::string name = std::string(tag) + "-";
        for (int i = 0; i < 6; ++i)
            name += kChars[pick(generator)];
        std::error_code error;
        if (sfs::create_directory(base / name, error))
        {
            sfs::permissions(base / name, sfs::perms::owner_all, sfs::perm_options::replace, error);
            m_strPath = (base / name).string();
            return;
        }
        if (error)
            throw std::runtime_error("cannot make a temporary folder in " + base.string() + ": " +
                                     error.message());
    }
    throw std::runtime_error("cannot find a free temporary folder name in " + base.string());
}

CTempFolder::~CTempFolder()
{
    // A test may have left a folder without write or search permission behind.
    std::error_code error;
    for (auto it = sfs::recursive_directory_iterator(
             m_strPath, sfs::directory_options::skip_permission_denied, error);
         !error && it != sfs::recursive_directory_iterator(); it.increment(error))
    {
        if (it->is_directory(error) && !it->is_symlink(error))
            sfs::permissions(it->path(), sfs::perms::owner_all, sfs::perm_options::add, error);
    }
    sfs::remove_all(m_strPath, error);
}

std::string CTempFolder::operator/(std::string_view name) const
{
    return m_strPath + "/" + std::string(name);
}

std::string ReadFile(const sfs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes ReadBytes(const sfs::path& path)
{
    return ToBytes(ReadFile(path));
}

void WriteFile(const sfs::path& path, std::string_view content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

void WriteBytes(const sfs::path& path, const Bytes& content)
{
    WriteFile(path,
              std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
}

Bytes ToBytes(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

bool Exists(const sfs::path& path)
{
    std::error_code error;
    return sfs::exists(sfs::symlink_status(path, error));
}

std::vector<std::string> ListFolder(const sfs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : sfs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

Bytes RandomBytes(std::size_t size, std::uint32_t seed)
{
    std::mt19937 generator(seed);
    Bytes data(size);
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
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) != 0)
    {
        if (output != nullptr)
            output->append(buffer, got);
    }
#ifdef _WIN32
    return ::_pclose(pipe);
#else
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

std::string ShellQuote(std::string_view text)
{
    std::string quoted = "'";
    for (const char c : text)
    {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

#ifndef _WIN32

CTmpfsMount::CTmpfsMount(unsigned sizeKiB, bool bReadOnly)
{
    const std::string options = "size=" + std::to_string(sizeKiB) + "k";
    const unsigned long flags = bReadOnly ? MS_RDONLY : 0;
    if (::mount("tmpfs", Path().c_str(), "tmpfs", flags, options.c_str()) == 0)
        m_bMounted = true;
    else
        m_strWhy = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
}

CTmpfsMount::~CTmpfsMount()
{
    if (m_bMounted)
        ::umount2(Path().c_str(), MNT_DETACH);
}

bool PermissionsAreIgnored()
{
    return ::geteuid() == 0;
}

CChildProcess::CChildProcess(std::function<int(int nReadyFd)> body)
{
    int fds[2];
    if (::pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    m_pid = ::fork();
    if (m_pid < 0)
    {
        ::close(fds[0]);
        ::close(fds[1]);
        throw std::runtime_error("fork failed");
    }
    if (m_pid == 0)
    {
        ::close(fds[0]);
        int status = 125;
        try
        {
            status = body(fds[1]);
        }
        catch (...)
        {
        }
        ::_exit(status);
    }
    ::close(fds[1]);
    m_nReadyFd = fds[0];
}

CChildProcess::~CChildProcess()
{
    if (m_pid > 0)
        static_cast<void>(Kill(SIGKILL));
    if (m_nReadyFd >= 0)
        ::close(m_nReadyFd);
}

std::string CChildProcess::WaitUntilReady()
{
    std::string message;
    char c = 0;
    for (;;)
    {
        const ssize_t n = ::read(m_nReadyFd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error("the child process ended before it was ready");
        if (c == '\n')
            return message;
        message += c;
    }
}

int CChildProcess::Kill(int signal)
{
    if (m_pid <= 0)
        return -1;
    ::kill(m_pid, signal);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    m_pid = -1;
    return status;
}

int CChildProcess::Wait()
{
    if (m_pid <= 0)
        return -1;
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void SignalReady(int nReadyFd, std::string_view message)
{
    std::string line(message);
    line += '\n';
    static_cast<void>(::write(nReadyFd, line.data(), line.size()));
}

#endif // !_WIN32

} // namespace tovra::test
