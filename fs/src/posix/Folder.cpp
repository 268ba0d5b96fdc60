// Private folders, tree removal, stale clean-up, free space and writability on POSIX.
#include "tovra/fs/Folder.h"
#include "Posix.h"
#include "tovra/fs/AtomicFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace tovra::fs
{

using posix::LastError;
using posix::Shown;

namespace
{

// Keeps the first failure and drops later ones, so a removal can carry on past an entry it cannot
// delete and still report what went wrong first.
void Note(Status& first, Status status)
{
    if (first.ok() && !status.ok())
        first = std::move(status);
}

// The names in the open folder `fd` (without "." and ".."). `fd` stays open.
Result<std::vector<std::string>> ListFolder(int fd, const std::string& shownPath)
{
    // closedir() also closes the descriptor it was given, so it gets a copy and the caller's fd
    // survives. The copy shares its read position with fd, which is why the listing is rewound
    // before reading.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return LastError("cannot read the folder " + shownPath);
    DIR* dir = ::fdopendir(copy);
    if (dir == nullptr)
    {
        // Taken before close(), which may overwrite errno.
        const Error error = LastError("cannot read the folder " + shownPath);
        ::close(copy);
        return error;
    }
    ::rewinddir(dir);
    std::vector<std::string> names;
    for (;;)
    {
        // readdir() returns null both at the end and on an error; only an errno set to 0
        // beforehand tells the two apart.
        errno               = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr)
            break;
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    // Saved because closedir() may change errno.
    const int readErrno = errno;
    ::closedir(dir);
    if (readErrno != 0)
        return SystemError("cannot read the folder " + shownPath, readErrno);
    return names;
}

// Removes everything inside the open folder `fd` (whose path is `path`, for reasons).
Status RemoveContents(int fd, const std::string& path, int depth)
{
    // The names are collected before anything is deleted, so the deletions cannot disturb the
    // reading of the folder.
    Result<std::vector<std::string>> names = ListFolder(fd, Shown(path));
    if (!names)
        return names.status();
    Status first;
    for (const std::string& name : *names)
    {
        const std::string child = path + "/" + name;
        struct stat st
        {
        };
        // Works from the open folder and not from the full path, so a parent folder renamed or
        // swapped for a link meanwhile cannot lead the removal elsewhere.
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        {
            // An entry that vanished in the meantime needs no removing, so it is no failure.
            if (errno != ENOENT)
                Note(first, LastError("cannot examine " + Shown(child)));
            continue;
        }
        if (S_ISDIR(st.st_mode))
        {
            // Each level keeps one descriptor open and one stack frame in use, so the depth is
            // bounded. The rest of the tree is still removed.
            if (depth > 256)
            {
                Note(first, Error{ErrorKind::Other, 0, Shown(child) + " lies too deep to remove"});
                continue;
            }
            // O_NOFOLLOW matters here: if the name became a link since fstatat(), following it
            // would empty a folder outside the tree.
            const int sub =
                ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0)
            {
                // Replaced by a link or a file since it was examined: remove that name instead.
                if ((errno == ELOOP || errno == ENOTDIR) && ::unlinkat(fd, name.c_str(), 0) == 0)
                    continue;
                Note(first, LastError("cannot open the folder " + Shown(child)));
                continue;
            }
            Note(first, RemoveContents(sub, child, depth + 1));
            ::close(sub);
            // Tried even when something inside could not be removed. The resulting "not empty"
            // error is then dropped by Note(), which already holds the real cause.
            if (::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
                Note(first, LastError("cannot remove the folder " + Shown(child)));
        }
        else if (::unlinkat(fd, name.c_str(), 0) != 0 && errno != ENOENT)
        {
            Note(first, LastError("cannot remove " + Shown(child)));
        }
    }
    return first;
}

} // namespace

Result<CPrivateFolder> CPrivateFolder::Create(const std::string& parent, std::string_view prefix)
{
    // A slash would put the folder somewhere other than directly in parent, where the stale
    // clean-up does not look.
    if (prefix.empty() || prefix.find('/') != std::string_view::npos)
        return Error{ErrorKind::Other, 0, "unusable private folder prefix " + Shown(prefix)};
    std::string base = parent;
    if (!base.empty() && base.back() != '/')
        base += '/';
    // mkdtemp() replaces the six X in place and makes the folder for this user only. Parent
    // "/tmp", prefix "p-" and process 12 give "/tmp/p-12-" and six characters, the layout that
    // ParseStaleName() reads.
    std::string path = base + posix::OwnedPrefix(prefix) + "XXXXXX";
    if (::mkdtemp(path.data()) == nullptr)
    {
        return LastError("cannot make a private folder in " +
                         (parent.empty() ? std::string("the current folder") : Shown(parent)));
    }
    CPrivateFolder folder;
    // Set before the open, so that Remove() can delete the new folder if the open fails.
    folder.m_strPath = path;
    folder.m_lock    = CFile(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.m_lock.IsOpen())
    {
        // Kept first, because Remove() makes system calls that change errno.
        const Error error = LastError("cannot open the private folder " + Shown(path));
        static_cast<void>(folder.Remove());
        return error;
    }
    // Where a folder cannot be locked (NFS emulates flock with record locks, which a folder does
    // not take), the folder still works; the stale clean-up then never proves it free and keeps it.
    static_cast<void>(::flock(folder.m_lock.Native(), LOCK_EX | LOCK_NB));
    return folder;
}

std::string CPrivateFolder::PathOf(std::string_view name) const
{
    return m_strPath + "/" + std::string(name);
}

Status CPrivateFolder::Remove()
{
    // An empty path means moved away or already removed, so calling this again, as the destructor
    // does, has no effect.
    if (m_strPath.empty())
        return {};
    // The lock is let go only after the tree is gone, so no other process sees it unlocked.
    Status status = RemoveTree(m_strPath);
    m_lock.Close();
    // Cleared even when the removal failed, so the destructor does not try again. What is left
    // over can be found by RemoveStalePrivateFolders() once this process has ended.
    m_strPath.clear();
    return status;
}

// An entry is removed only when its name parses, its process is gone, its kind fits the name and
// its lock is free. Entries that fail a test are skipped silently; only failed removals are
// reported.
Result<StaleCleanup> RemoveStalePrivateFolders(const std::string& parent, std::string_view prefix)
{
    const std::string folder = parent.empty() ? std::string(".") : parent;
    CFile dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.IsOpen())
        return LastError("cannot read the folder " + Shown(folder));
    Result<std::vector<std::string>> names = ListFolder(dir.Native(), Shown(folder));
    if (!names)
        return names.error();

    StaleCleanup cleanup;
    for (const std::string& name : *names)
    {
        const std::optional<StaleName> stale = ParseStaleName(name, prefix);
        // An id that has since gone to another process also counts as alive; the entry then waits
        // for a later clean-up.
        if (!stale || posix::ProcessMayBeAlive(static_cast<pid_t>(stale->owner)))
            continue;
        const bool bTempFile = stale->bTempFile;

        struct stat st
        {
        };
        if (::fstatat(dir.Native(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // The name promises a file or a folder. Something else under it was not made by this
        // layer, so it stays.
        if (bTempFile ? !S_ISREG(st.st_mode) : !S_ISDIR(st.st_mode))
            continue;
        // The pid alone could be another machine's or another pid namespace's: the lock decides.
        CFile entry(::openat(dir.Native(), name.c_str(),
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                                 (bTempFile ? 0 : O_DIRECTORY)));
        // The owner holds this lock while it lives, so a refusal means the entry is in use. Once
        // gained, the lock is kept until the end of this turn of the loop, which covers the
        // removal.
        if (!entry.IsOpen() || ::flock(entry.Native(), LOCK_EX | LOCK_NB) != 0)
            continue;
        struct stat locked
        {
        };
        // The name may have been given to another file between fstatat() and openat(). Only if
        // device and inode agree is the locked entry the one examined.
        if (::fstat(entry.Native(), &locked) != 0 || locked.st_dev != st.st_dev ||
            locked.st_ino != st.st_ino)
            continue;

        const std::string path = folder + "/" + name;
        Status removed         = bTempFile ? RemoveFile(path) : RemoveTree(path);
        if (removed)
            cleanup.removed.push_back(path);
        else
            cleanup.failures.push_back(removed.error());
    }
    return cleanup;
}

Status RemoveTree(const std::string& path)
{
    struct stat st
    {
    };
    // lstat, so that a link to a folder is removed as a link and the folder behind it keeps its
    // contents.
    if (::lstat(path.c_str(), &st) != 0)
    {
        if (errno == ENOENT)
            return {};
        return LastError("cannot examine " + Shown(path));
    }
    if (!S_ISDIR(st.st_mode))
        return RemoveFile(path);
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
    {
        // The path turned into a link or a file after it was examined; only that name is removed.
        if ((errno == ELOOP || errno == ENOTDIR))
            return RemoveFile(path);
        return LastError("cannot open the folder " + Shown(path));
    }
    Status first = RemoveContents(fd, path, 0);
    ::close(fd);
    // rmdir() takes only an empty folder, so it comes after the contents. Any earlier failure
    // stays the one reported.
    if (::rmdir(path.c_str()) != 0 && errno != ENOENT)
        Note(first, LastError("cannot remove the folder " + Shown(path)));
    return first;
}

Status MakeFolders(const std::string& path)
{
    if (path.empty())
        return Error{ErrorKind::NotFound, ENOENT, "no folder name given"};
    std::size_t pos = 0;
    for (;;)
    {
        // Makes one level per turn: "/a/b" gives "", "/a" and "/a/b", and the empty part is
        // skipped. At the last part slash is npos, and substr() returns the whole path.
        const std::size_t slash = path.find('/', pos);
        const std::string part  = path.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0777) != 0)
        {
            // Saved because the stat() below overwrites errno. mkdir() runs first and the folder
            // is examined only when it fails, so a folder that another process makes at the same
            // moment is accepted.
            const int code = errno;
            struct stat st
            {
            };
            if (::stat(part.c_str(), &st) != 0)
                return SystemError("cannot make the folder " + Shown(part), code);
            if (!S_ISDIR(st.st_mode))
                return Error{ErrorKind::NotAFolder, ENOTDIR, Shown(part) + " is not a folder"};
        }
        if (slash == std::string::npos)
            return {};
        pos = slash + 1;
    }
}

Result<std::uint64_t> FreeSpace(const std::string& folder)
{
    struct statvfs vfs
    {
    };
    if (::statvfs(folder.empty() ? "." : folder.c_str(), &vfs) != 0)
        return LastError("cannot find the free space of " + Shown(folder));
    // f_bavail leaves out the blocks reserved for the superuser. Both factors are widened first,
    // so the product does not overflow where these fields have 32 bits: 1000 blocks of 4096 bytes
    // are 4096000.
    return static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize);
}

Status CheckFolderWritable(const std::string& folder)
{
    const std::string path = folder.empty() ? std::string(".") : folder;
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0)
    {
        if (errno == ENOENT)
            return Error{ErrorKind::NotFound, ENOENT,
                         "the folder " + Shown(path) + " does not exist"};
        return LastError("cannot examine " + Shown(path));
    }
    if (!S_ISDIR(st.st_mode))
        return Error{ErrorKind::NotAFolder, ENOTDIR, Shown(path) + " is not a folder"};
    // Making a file in a folder needs both the right to write and the right to search it.
    if (::access(path.c_str(), W_OK | X_OK) != 0)
        return LastError("cannot write in " + Shown(path));
    // access() does not know a read-only mount seen through some file systems, nor ACLs
    // everywhere: a real file says it for sure.
    for (int attempt = 0;; ++attempt)
    {
        // The probe is named like the temporary files of CAtomicFile::Create(), with this
        // process's id in it. A name already taken leads to a new suffix, up to 101 attempts.
        const std::string probe =
            path + "/" + posix::OwnedPrefix(kTempFilePrefix) + posix::RandomSuffix();
        const int fd =
            ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
        {
            ::close(fd);
            ::unlink(probe.c_str());
            return {};
        }
        if (errno != EEXIST || attempt >= 100)
            return LastError("cannot write in " + Shown(path));
    }
}

Result<std::string> ExecutablePath()
{
    std::string buffer(256, '\0');
    for (;;)
    {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return LastError("cannot find the program's own file");
        // readlink() cuts a long path short without an error, so only a result smaller than the
        // buffer is surely whole. A path of exactly 256 bytes fills the first buffer and is read
        // again with 512.
        if (static_cast<std::size_t>(n) < buffer.size())
        {
            buffer.resize(static_cast<std::size_t>(n));
            return buffer;
        }
        // Ends the doubling: the last buffer tried has 131072 bytes.
        if (buffer.size() > 65536)
            return Error{ErrorKind::Other, ENAMETOOLONG, "the program's own path is too long"};
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace tovra::fs
