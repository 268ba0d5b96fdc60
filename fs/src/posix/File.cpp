// Open files, file facts and the same-file test on POSIX.
#include "tovra/fs/File.h"
#include "../Portable.h"
#include "Posix.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovra::fs
{

using posix::LastError;
using posix::Shown;

void CFile::Close() noexcept
{
    if (m_handle != kInvalidHandle)
        static_cast<void>(::close(Release()));
}

Status CFile::CloseChecked()
{
    if (m_handle == kInvalidHandle)
        return {};
    // On Linux the descriptor is already gone when close() reports EINTR. Closing again could hit
    // a descriptor that another thread has just been given, so EINTR counts as closed.
    if (::close(Release()) != 0 && errno != EINTR)
        return LastError("cannot close the file");
    return {};
}

// Makes one successful read, which may deliver less than size; 0 for a nonzero size means the end
// of the file. Only an interruption by a signal is tried again.
Result<std::size_t> CFile::Read(void* buffer, std::size_t size)
{
    for (;;)
    {
        const ssize_t n = ::read(m_handle, buffer, size);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR)
            return LastError("cannot read");
    }
}

// pread leaves the file position alone, so this does not disturb Read(). It goes on until size
// bytes are there or the file ends: 100 bytes asked at offset 50 of a 120-byte file give 70.
Result<std::size_t> CFile::ReadAt(void* buffer, std::size_t size, std::uint64_t offset)
{
    auto* bytes       = static_cast<char*>(buffer);
    std::size_t total = 0;
    while (total < size)
    {
        const ssize_t n =
            ::pread(m_handle, bytes + total, size - total, static_cast<off_t>(offset + total));
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return LastError("cannot read");
        }
        if (n == 0)
            break;
        total += static_cast<std::size_t>(n);
    }
    return total;
}

Status CFile::WriteAll(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    // write() may take only part of the data, so the rest is offered again. After an error, the
    // part already taken stays in the file.
    while (size > 0)
    {
        const ssize_t n = ::write(m_handle, bytes, size);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return LastError("cannot write");
        }
        // Without this, a write that takes nothing would repeat forever; it is reported as a full
        // disk.
        if (n == 0)
            return SystemError("cannot write", ENOSPC);
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

Status CFile::Sync()
{
    if (::fsync(m_handle) != 0)
        return LastError("cannot write the file to the disk");
    return {};
}

Result<FileInfo> CFile::Info() const
{
    struct stat st
    {
    };
    if (::fstat(m_handle, &st) != 0)
        return LastError("cannot examine the open file");
    return posix::ToFileInfo(st);
}

Status CFile::SetModifiedTime(std::int64_t seconds)
{
    // The first entry is the access time, the second the modification time; both get the same
    // whole second.
    struct timespec times[2] = {};
    times[0].tv_sec          = static_cast<time_t>(seconds);
    times[1].tv_sec          = static_cast<time_t>(seconds);
    if (::futimens(m_handle, times) != 0)
        return LastError("cannot set the modification time");
    return {};
}

Result<StdioFile> CFile::ToStdio(const char* mode)
{
    std::FILE* file = ::fdopen(m_handle, mode);
    if (file == nullptr)
        return LastError("cannot open a stream on the file");
    // Only after fdopen() has succeeded does the descriptor belong to the stream. Giving it up
    // earlier would leak it on failure; keeping it would close it twice.
    static_cast<void>(Release());
    return StdioFile(file);
}

Result<FileInfo> PathInfo(const std::string& path)
{
    struct stat st
    {
    };
    // stat follows links, so this describes the file at their end; a dangling link is an error.
    // LinkInfo() describes the link itself.
    if (::stat(path.c_str(), &st) != 0)
        return LastError("cannot examine " + Shown(path));
    return posix::ToFileInfo(st);
}

Result<FileInfo> LinkInfo(const std::string& path)
{
    struct stat st
    {
    };
    if (::lstat(path.c_str(), &st) != 0)
        return LastError("cannot examine " + Shown(path));
    return posix::ToFileInfo(st);
}

Result<std::string> SystemCodePagePath(const std::string& path)
{
    // POSIX takes paths as plain bytes, so there is nothing to convert and this cannot fail.
    return path;
}

// Compares the files and not the spelling, so hard links and symbolic links to one file count as
// the same. A path that cannot be examined gives false, which therefore does not prove the files
// different.
bool IsSameFile(const std::string& a, const std::string& b)
{
    const Result<FileInfo> infoA = PathInfo(a);
    const Result<FileInfo> infoB = PathInfo(b);
    return infoA.ok() && infoB.ok() && infoA->id == infoB->id;
}

bool IsSameFile(const CFile& a, const CFile& b)
{
    if (!a.IsOpen() || !b.IsOpen())
        return false;
    const Result<FileInfo> infoA = a.Info();
    const Result<FileInfo> infoB = b.Info();
    return infoA.ok() && infoB.ok() && infoA->id == infoB->id;
}

// The open file is compared with whatever the path names now: after a rename over that path the
// answer is false, though the name was once the same.
bool IsSameFile(const CFile& a, const std::string& b)
{
    if (!a.IsOpen())
        return false;
    const Result<FileInfo> infoA = a.Info();
    const Result<FileInfo> infoB = PathInfo(b);
    return infoA.ok() && infoB.ok() && infoA->id == infoB->id;
}

Result<OpenedFile> OpenRegularForReading(const std::string& path)
{
    // O_NONBLOCK: opening a FIFO without a writer returns at once instead of waiting for one.
    CFile file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.IsOpen())
        return LastError("cannot open " + Shown(path));
    // Asks the open descriptor and not the path, so the facts belong to the very file that will be
    // read, even if the name is replaced meanwhile.
    Result<FileInfo> info = file.Info();
    if (!info)
        return info.error();
    if (info->kind != FileKind::Regular)
    {
        return Error{ErrorKind::NotRegularFile, 0,
                     Shown(path) + " is " + KindText(info->kind) + ", not a regular file"};
    }
    // O_NONBLOCK was needed only for the open; the other flags are read first so that they are
    // kept.
    const int flags = ::fcntl(file.Native(), F_GETFL);
    if (flags < 0 || ::fcntl(file.Native(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return LastError("cannot prepare " + Shown(path) + " for reading");
    return OpenedFile{std::move(file), *info};
}

Result<CFile> CreateExclusive(const std::string& path, std::uint32_t permissions)
{
    // Fails when the name exists, even as a dangling link. The umask still takes bits away from
    // the permissions asked for.
    CFile file(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      static_cast<mode_t>(permissions & 07777)));
    if (!file.IsOpen())
        return LastError("cannot create " + Shown(path));
    return file;
}

Status RemoveFile(const std::string& path)
{
    // A file already gone is the wanted state, so that is success. unlink removes a link and not
    // its target.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return LastError("cannot remove " + Shown(path));
    return {};
}

Status MoveIntoPlace(const std::string& from, const std::string& to)
{
    Result<OpenedFile> file = OpenRegularForReading(from);
    if (!file)
        return file.error();
    // The contents go to the disk before the new name points to them, so a crash does not leave
    // the name on unfinished data.
    if (Status synced = file->file.Sync(); !synced)
        return synced.error();
    // rename() replaces a link itself and never follows one.
    if (std::rename(from.c_str(), to.c_str()) != 0)
        return SystemError("cannot put " + to + " in place", errno);
    return {};
}

} // namespace tovra::fs
