// Write-then-rename on POSIX: a temporary file beside the target, locked while its owner lives,
// renamed into place (renameat2 RENAME_NOREPLACE, or link + unlink, for the no-replace form).
#include "tovra/fs/AtomicFile.h"
#include "../Portable.h"
#include "Posix.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovra::fs
{

using posix::LastError;
using posix::Shown;

namespace
{

// Refuses a target the policy does not allow to be replaced. `existingPermissions` receives the
// permission bits of a regular target.
Status CheckTarget(const std::string& target, ReplacePolicy policy,
                   std::optional<std::uint32_t>& existingPermissions)
{
    existingPermissions.reset();
    struct stat st
    {
    };
    // lstat examines a link itself, not what it points to, so the policy below can tell links
    // apart. A missing target suits every policy.
    if (::lstat(target.c_str(), &st) != 0)
    {
        if (errno == ENOENT)
            return {};
        return LastError("cannot examine " + Shown(target));
    }
    // Filled in before the policy is applied, and only for a regular file: the mode bits of a link
    // or a device are not carried over to the new file.
    if (S_ISREG(st.st_mode))
        existingPermissions = static_cast<std::uint32_t>(st.st_mode & 07777);
    switch (policy)
    {
    case ReplacePolicy::ReplaceAnything:
        return {};
    case ReplacePolicy::NoReplace:
        return Error{ErrorKind::Exists, EEXIST, Shown(target) + " already exists"};
    case ReplacePolicy::ReplaceRegularFile:
        if (S_ISLNK(st.st_mode))
        {
            return Error{ErrorKind::SymbolicLink, 0,
                         Shown(target) + " is a symbolic link; it is not replaced"};
        }
        if (!S_ISREG(st.st_mode))
        {
            return Error{ErrorKind::NotRegularFile, 0,
                         Shown(target) + " is not a regular file; it is not replaced"};
        }
        return {};
    }
    return {};
}

// Tries the kernel's no-replace rename first and falls back to a hard link only when that form is
// unsupported. Both fail when the name is taken, with no gap between test and placement.
Status RenameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    if (errno == EEXIST)
        return Error{ErrorKind::Exists, EEXIST, Shown(to) + " already exists"};
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return LastError("cannot put " + Shown(to) + " in place");
    // The file system has no atomic no-replace rename: a hard link fails just as atomically when
    // the name is taken.
    if (::link(from.c_str(), to.c_str()) != 0)
    {
        if (errno == EEXIST)
            return Error{ErrorKind::Exists, EEXIST, Shown(to) + " already exists"};
        return LastError("cannot put " + Shown(to) + " in place");
    }
    // The target already has the data under its own name, so a temporary name that cannot be
    // removed does not turn the result into a failure.
    static_cast<void>(::unlink(from.c_str()));
    return {};
}

} // namespace

Result<CAtomicFile> CAtomicFile::Create(const std::string& target, AtomicFileOptions options)
{
    const std::string name = posix::NameOf(target);
    // A target such as "out/" has an empty name after its last slash and is refused here.
    if (name.empty() || name == "." || name == "..")
        return Error{ErrorKind::Other, 0, "no file name in " + Shown(target)};
    std::optional<std::uint32_t> existing;
    // An early answer before the caller writes anything; PutInPlace() checks again, as the target
    // may change in between.
    if (Status status = CheckTarget(target, options.replace, existing); !status)
        return status.error();

    CAtomicFile file;
    file.m_strTarget = target;
    file.m_strFolder = posix::FolderOf(target);
    file.m_options   = options;
    for (int attempt = 0;; ++attempt)
    {
        const std::string temp =
            posix::Beside(target, posix::OwnedPrefix(kTempFilePrefix) + posix::RandomSuffix());
        // O_EXCL makes the open fail on a name that exists, a link included, so no other file is
        // opened by mistake. The umask reduces 0666 as for an ordinary new file.
        const int fd =
            ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0)
        {
            file.m_file        = CFile(fd);
            // Set only once the open has succeeded, so Discard() cannot unlink a file that this
            // object did not create.
            file.m_strTempPath = temp;
            break;
        }
        // Only a name collision is tried again with a new suffix, up to 101 attempts in all.
        if (errno != EEXIST || attempt >= 100)
            return LastError("cannot create a temporary file in " + Shown(file.m_strFolder));
    }
    // The lock marks the file as in use for RemoveStalePrivateFolders(); a second descriptor of the
    // same open file keeps it while the caller may close its own (a stdio stream, say).
    static_cast<void>(::flock(file.m_file.Native(), LOCK_EX | LOCK_NB));
    file.m_lock = CFile(::fcntl(file.m_file.Native(), F_DUPFD_CLOEXEC, 0));
    return file;
}

void CAtomicFile::Discard() noexcept
{
    // The name is removed while the lock is still held, so a clean-up in another process does not
    // take the file for an abandoned one.
    if (!m_bCommitted && !m_strTempPath.empty())
        static_cast<void>(::unlink(m_strTempPath.c_str()));
    m_strTempPath.clear();
    m_file.Close();
    m_lock.Close();
}

void SyncFolderAfterRename(const std::string& folder) noexcept
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        static_cast<void>(::fsync(fd));
        ::close(fd);
    }
}

Status CAtomicFile::PutInPlace()
{
    // The caller may have closed m_file or turned it into a stream; m_lock refers to the same open
    // file and still serves for fsync and fchmod.
    const int fd = m_lock.IsOpen() ? m_lock.Native() : m_file.Native();
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // incomplete contents.
    if (m_options.bSync && fd >= 0 && ::fsync(fd) != 0)
        return LastError("cannot write " + Shown(m_strTarget) + " to the disk");
    std::optional<std::uint32_t> existing;
    if (Status target = CheckTarget(m_strTarget, m_options.replace, existing); !target)
        return target;
    // Permissions asked for win over those of the replaced file. A target with 0640 and no option
    // set gives 0640; with neither, the file keeps the mode it was created with.
    const std::optional<std::uint32_t> permissions =
        m_options.permissions ? m_options.permissions : existing;
    if (permissions && fd >= 0 && ::fchmod(fd, static_cast<mode_t>(*permissions & 07777)) != 0)
        return LastError("cannot set the permissions of " + Shown(m_strTarget));
    // Some file systems report a failed write only at close, so this comes before the rename,
    // while the old target is still untouched.
    if (Status closed = m_file.CloseChecked(); !closed)
        return SystemError("cannot write " + Shown(m_strTarget), closed.code());

    if (m_options.replace == ReplacePolicy::NoReplace)
        return RenameNoReplace(m_strTempPath, m_strTarget);
    // rename() swaps the name in one step: others see either the old file or the new one.
    if (::rename(m_strTempPath.c_str(), m_strTarget.c_str()) != 0)
        return LastError("cannot put " + Shown(m_strTarget) + " in place");
    return {};
}

} // namespace tovra::fs
