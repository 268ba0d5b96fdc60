// CProgram on POSIX systems: posix_spawn with a pipe for standard output.
#include "tovra/test/Program.h"

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// Runs a program with its standard output on a pipe and its standard error in a file. ReadSome
// takes raw bytes from the pipe, and ReadLine makes lines of them. Wait reads the output to its
// end, reaps the child and keeps the status, so a second call or the destructor does not wait
// again.
extern char** environ;

namespace tovra::test
{

CProgram::CProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::string& errorFile, const std::string& cwd)
{
    int fds[2];
    if (::pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the order they are added: the write end becomes descriptor 1 before both
    // original descriptors are closed.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // Added after the open, so a relative errorFile is resolved from the caller's folder and not
    // from cwd.
    if (!cwd.empty())
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    // The pointers lead into the strings of argv, which must not change from here until the spawn.
    for (std::string& arg : argv)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    pid_t pid = -1;
    const int nSpawn =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    m_fd = fds[0];
    // A constructor that throws gets no destructor call, so the read end is closed by hand.
    if (nSpawn != 0)
    {
        ::close(m_fd);
        throw std::runtime_error("cannot run " + program);
    }
    m_pid = pid;
}

CProgram::~CProgram()
{
    if (!m_bWaited)
        static_cast<void>(Wait());
}

std::size_t CProgram::ReadSome(char* buffer, std::size_t size)
{
    if (m_fd < 0)
        return 0;
    for (;;)
    {
        const ssize_t n = ::read(m_fd, buffer, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            ::close(m_fd);
            m_fd = -1;
            return 0;
        }
        return static_cast<std::size_t>(n);
    }
}

int CProgram::Wait()
{
    if (m_bWaited)
        return m_nStatus;
    std::string line;
    // Drained before waitpid, because a child blocked on a full pipe would never exit.
    while (ReadLine(line))
    {
    }
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    m_bWaited = true;
    m_nStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m_nStatus;
}

void CProgram::Signal(int nSignal)
{
    // Once reaped, the process id may belong to another process.
    if (!m_bWaited)
        ::kill(m_pid, nSignal);
}

} // namespace tovra::test
