// Lock files on POSIX: flock on "<name>.lock", checked against the name after locking, so that a
// file removed by its last holder is never mistaken for the live one.
#include "tovra/fs/Lock.h"
#include "../Portable.h"
#include "Posix.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovra::fs
{

using posix::LastError;
using posix::Shown;

namespace
{

// Refuses a lock that another process holds, naming its pid when it wrote one.
Error BusyError(const std::string& path)
{
    char buffer[32] = {};
    ssize_t n       = 0;
    const int fd    = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
    {
        n = ::read(fd, buffer, sizeof buffer);
        ::close(fd);
    }
    return LockBusyError(path, std::string_view(buffer, n > 0 ? static_cast<std::size_t>(n) : 0),
                         EWOULDBLOCK);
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
