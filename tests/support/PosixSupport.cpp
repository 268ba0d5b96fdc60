// Test helpers of POSIX systems only.
#include "tovra/test/PosixSupport.h"

#include <cerrno>
#include <cstring>
#include <signal.h>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tovra::test
{

// Gives tests a tmpfs of a chosen size, a check for root and a forked child process. A failed
// mount does not throw; its reason is kept as text. The child's body gets the write end of a pipe,
// and WaitUntilReady reads the other end up to the newline that SignalReady adds. Kill and Wait
// both reap the child and set m_pid to -1, so the destructor signals only a child not yet reaped.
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
    // MNT_DETACH takes the mount out of the tree even while files on it are still open.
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
        // The status when the body throws. The child leaves through _exit, so it neither unwinds
        // into the test runner nor flushes the buffers copied from the parent.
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
    // With the parent's write end closed, the child's death shows as end of file here instead of a
    // read that blocks.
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

// Returns the raw wait status, to be taken apart with WIFSIGNALED and the like, whereas Wait
// returns a decoded exit code.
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

} // namespace tovra::test
