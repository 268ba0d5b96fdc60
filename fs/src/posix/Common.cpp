// Error texts and the small helpers every POSIX source of the file layer shares.
#include "Posix.h"

#include "tovra/text/Display.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <system_error>
#include <unistd.h>

namespace tovra::fs
{

std::string ErrnoText(int code)
{
    // An empty message falls back to the number, so the error text always says something.
    std::string text = std::generic_category().message(code);
    return text.empty() ? "error " + std::to_string(code) : text;
}

// Groups errno values by what a caller can do about them. The number itself stays in the Error, so
// the finer distinction is not lost.
ErrorKind KindOfErrno(int code)
{
    switch (code)
    {
    case ENOENT:
        return ErrorKind::NotFound;
    case EEXIST:
    case ENOTEMPTY:
        return ErrorKind::Exists;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return ErrorKind::NoSpace;
    case EACCES:
    case EPERM:
    case EROFS:
        return ErrorKind::AccessDenied;
    // Also what open() with O_NOFOLLOW reports when the last part of the path is a link.
    case ELOOP:
        return ErrorKind::SymbolicLink;
    case ENOTDIR:
        return ErrorKind::NotAFolder;
    case EISDIR:
    // open() gives ENXIO for a socket, for example.
    case ENXIO:
        return ErrorKind::NotRegularFile;
#if EWOULDBLOCK != EAGAIN
    // Where both names have the same value, a second label would be a duplicate case and not
    // compile.
    case EWOULDBLOCK:
#endif
    case EAGAIN:
    case EBUSY:
        return ErrorKind::Busy;
    case ETIMEDOUT:
        return ErrorKind::TimedOut;
    default:
        return ErrorKind::Other;
    }
}

Error SystemError(const std::string& what, int code)
{
    return Error{KindOfErrno(code), code, what + ": " + ErrnoText(code)};
}

namespace posix
{

std::string Shown(std::string_view path)
{
    return text::EscapeForDisplay(path);
}

// "a/b.txt" gives "a", "/b.txt" gives "/" and "b.txt" gives ".", so the result can be opened as a
// folder in each case.
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Empty when the path ends in a slash, which CAtomicFile::Create() relies on to refuse such
// targets.
std::string NameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Keeps the slash of path: "a/b.txt" with "t" gives "a/t", and "b.txt" gives plain "t". The result
// lies in the same folder, as a rename onto path needs, since rename() does not cross file
// systems.
std::string Beside(const std::string& path, std::string_view name)
{
    const std::size_t slash = path.find_last_of('/');
    std::string result = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    result += name;
    return result;
}

bool ProcessMayBeAlive(pid_t pid)
{
    // kill() takes zero and negative numbers as process groups, so they are not asked about and
    // count as alive.
    if (pid <= 0)
        return true;
    // Signal 0 sends nothing and only tests. Failures other than ESRCH, such as EPERM for another
    // user's process, do not prove the process gone.
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

FileInfo ToFileInfo(const struct stat& st)
{
    FileInfo info;
    if (S_ISREG(st.st_mode))
        info.kind = FileKind::Regular;
    else if (S_ISDIR(st.st_mode))
        info.kind = FileKind::Folder;
    else if (S_ISLNK(st.st_mode))
        info.kind = FileKind::SymbolicLink;
    else if (S_ISFIFO(st.st_mode))
        info.kind = FileKind::Fifo;
    else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        info.kind = FileKind::Device;
    else if (S_ISSOCK(st.st_mode))
        info.kind = FileKind::Socket;
    else
        info.kind = FileKind::Other;
    // Device and inode together identify a file; an inode number alone repeats on other file
    // systems. IsSameFile() compares this pair.
    info.id.device    = static_cast<std::uint64_t>(st.st_dev);
    info.id.index     = static_cast<std::uint64_t>(st.st_ino);
    // A negative size would turn into a huge unsigned number, so it becomes 0.
    info.size         = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    info.modifiedTime = static_cast<std::int64_t>(st.st_mtime);
    info.permissions  = static_cast<std::uint32_t>(st.st_mode & 07777);
    return info;
}

Error LastError(const std::string& what)
{
    return SystemError(what, errno);
}

} // namespace posix
} // namespace tovra::fs

std::uint64_t tovra::fs::CurrentProcessId()
{
    return static_cast<std::uint64_t>(::getpid());
}
