// Test helpers that only POSIX systems have: whether permission bits bind this process, and a
// forked child process.
#pragma once

#ifdef _WIN32
#error "PosixSupport.h is for POSIX systems only"
#endif

#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "tovra/test/TestSupport.h"

namespace tovra::test
{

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

} // namespace tovra::test
