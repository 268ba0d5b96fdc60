// Lock files on POSIX: flock on "<name>.lock", checked against the name after locking, so that a
// file removed by its last holder is never mistaken for the live one.
#include "tovra/fs/Lock.h"
#include "../Portable.h"
#include "Posix.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tovra::fs
{

using posix::LastError;
using posix::Shown;

namespace
{

// The pid a holder wrote into the lock file, for the reason of a refusal ("" if unknown).
std::string HolderOf(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    char buffer[32] = {};
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    std::string text(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    text.erase(std::find_if(text.begin(), text.end(), [](char c) { return c < '0' || c > '9'; }),
               text.end());
    return text;
}

Error BusyError(const std::string& path)
{
    const std::string holder = HolderOf(path);
    return Error{ErrorKind::Busy, EWOULDBLOCK,
                 Shown(path) + " is held by another process" +
                     (holder.empty() ? std::string() : " (pid " + holder + ")")};
}

bool SameAsName(int fd, const std::string& path)
{
    struct stat open
    {
    };
    struct stat named
    {
    };
    return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino && open.st_nlink > 0;
}

} // namespace

std::string CFileLock::LockPathFor(const std::string& target)
{
    return target + ".lock";
}

Result<CFileLock> CFileLock::TryAcquire(const std::string& lockPath)
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        CFile file(::open(lockPath.c_str(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
        if (!file.IsOpen())
            return LastError("cannot open the lock file " + Shown(lockPath));
        struct stat st
        {
        };
        if (::fstat(file.Native(), &st) != 0)
            return LastError("cannot examine the lock file " + Shown(lockPath));
        if (!S_ISREG(st.st_mode))
        {
            return Error{ErrorKind::NotRegularFile, 0,
                         "the lock file " + Shown(lockPath) + " is not a regular file"};
        }
        if (::flock(file.Native(), LOCK_EX | LOCK_NB) != 0)
        {
            if (errno == EWOULDBLOCK || errno == EINTR)
                return BusyError(lockPath);
            return LastError("cannot lock " + Shown(lockPath));
        }
        // The previous holder may have removed the file between our open and our lock: then the
        // lock is on a name nobody else sees, and the lock file to take is the new one.
        if (!SameAsName(file.Native(), lockPath))
            continue;
        const std::string pid = std::to_string(::getpid()) + "\n";
        if (::ftruncate(file.Native(), 0) == 0)
            static_cast<void>(::pwrite(file.Native(), pid.data(), pid.size(), 0));
        CFileLock lock;
        lock.m_strPath = lockPath;
        lock.m_file    = std::move(file);
        return lock;
    }
    return BusyError(lockPath);
}

void CFileLock::Release() noexcept
{
    if (!m_file.IsOpen())
        return;
    // Removed while still locked: a waiter that opened it notices (SameAsName) and starts over.
    if (SameAsName(m_file.Native(), m_strPath))
        static_cast<void>(::unlink(m_strPath.c_str()));
    m_file.Close();
}

int TimedOutCode()
{
    return ETIMEDOUT;
}

} // namespace tovra::fs
