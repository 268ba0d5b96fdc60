// Open files, file facts and the same-file test on Windows: handles from CreateFileW, identity from
// the volume serial number and the file index (the C runtime's st_ino is always 0 here).
#include "tovra/fs/File.h"
#include "../Portable.h"
#include "Win.h"

#include <fcntl.h>
#include <io.h>

namespace tovra::fs
{

using win::LastError;
using win::Shown;

namespace
{

// Wraps Windows file handles in CFile and answers questions about files by path or by handle. Path
// queries open a short-lived handle and handle queries use the one they have; both end in
// win::InfoOfHandle, whose volume and index pair is what the IsSameFile overloads compare. The
// remaining functions open, create, move and remove files by name. Failures come back as Error
// values with the Windows code, and ToStdio passes a handle on to the C runtime, after which the
// CFile no longer owns it.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

Result<FileInfo> InfoOfPath(const std::string& path, bool bLinkItself)
{
    // Without BACKUP_SEMANTICS CreateFileW refuses to open a folder. OPEN_REPARSE_POINT stops at
    // the link; without it the handle is on the link's target.
    const DWORD flags =
        FILE_FLAG_BACKUP_SEMANTICS | (bLinkItself ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    // Asking for attributes alone lets the query succeed on a file that another process holds open
    // without sharing.
    CFile file(::CreateFileW(win::Widen(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                             OPEN_EXISTING, flags, nullptr));
    if (!file.IsOpen())
        return LastError("cannot examine " + Shown(path));
    bool bOk      = false;
    DWORD error   = 0;
    FileInfo info = win::InfoOfHandle(file.Native(), bLinkItself, bOk, error);
    if (!bOk)
        return SystemError("cannot examine " + Shown(path), static_cast<int>(error));
    return info;
}

} // namespace

// May be called again on a closed object. A null handle is not closed, but is reset to
// kInvalidHandle like any other.
void CFile::Close() noexcept
{
    if (m_handle != kInvalidHandle && m_handle != nullptr)
        ::CloseHandle(Release());
    m_handle = kInvalidHandle;
}

Status CFile::CloseChecked()
{
    if (m_handle == kInvalidHandle)
        return {};
    // The handle is given up before the result is known, so a failed close is reported once and
    // not tried again by a later Close().
    if (!::CloseHandle(Release()))
        return LastError("cannot close the file");
    return {};
}

// Makes a single ReadFile call of at most 1 GiB, since the API counts in 32 bits, so it may return
// less than asked for. Zero means the end for a non-zero size; a pipe whose writer has closed
// counts as the end too.
Result<std::size_t> CFile::Read(void* buffer, std::size_t size)
{
    const DWORD chunk = size > 0x40000000U ? 0x40000000U : static_cast<DWORD>(size);
    DWORD got         = 0;
    if (!::ReadFile(m_handle, buffer, chunk, &got, nullptr))
    {
        if (::GetLastError() == ERROR_BROKEN_PIPE || ::GetLastError() == ERROR_HANDLE_EOF)
            return std::size_t{0};
        return LastError("cannot read");
    }
    return static_cast<std::size_t>(got);
}

// Repeats until `size` bytes are read or the file ends, so a smaller result means the end was
// reached. On an ordinary synchronous handle this also moves the file position, so a Read()
// afterwards does not go on from where the last one stopped.
Result<std::size_t> CFile::ReadAt(void* buffer, std::size_t size, std::uint64_t offset)
{
    auto* bytes       = static_cast<char*>(buffer);
    std::size_t total = 0;
    while (total < size)
    {
        const std::size_t left = size - total;
        const DWORD chunk      = left > 0x40000000U ? 0x40000000U : static_cast<DWORD>(left);
        const std::uint64_t at = offset + total;
        OVERLAPPED overlapped{};
        // The 64-bit position travels in two halves: 0x120000000 becomes Offset 0x20000000 and
        // OffsetHigh 1.
        overlapped.Offset     = static_cast<DWORD>(at & 0xFFFFFFFFU);
        overlapped.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD got             = 0;
        if (!::ReadFile(m_handle, bytes + total, chunk, &got, &overlapped))
        {
            if (::GetLastError() == ERROR_HANDLE_EOF)
                break;
            return LastError("cannot read");
        }
        if (got == 0)
            break;
        total += got;
    }
    return total;
}

Status CFile::WriteAll(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        const DWORD chunk = size > 0x40000000U ? 0x40000000U : static_cast<DWORD>(size);
        DWORD written     = 0;
        if (!::WriteFile(m_handle, bytes, chunk, &written, nullptr))
            return LastError("cannot write");
        // A successful write of no bytes would keep this loop running for ever, so it is reported
        // as a full disk.
        if (written == 0)
            return SystemError("cannot write", ERROR_DISK_FULL);
        bytes += written;
        size -= written;
    }
    return {};
}

// FlushFileBuffers needs a handle opened for writing; on a read-only one it fails.
Status CFile::Sync()
{
    if (!::FlushFileBuffers(m_handle))
        return LastError("cannot write the file to the disk");
    return {};
}

Result<FileInfo> CFile::Info() const
{
    bool bOk      = false;
    DWORD error   = 0;
    FileInfo info = win::InfoOfHandle(m_handle, false, bOk, error);
    if (!bOk)
        return SystemError("cannot examine the open file", static_cast<int>(error));
    return info;
}

Status CFile::SetModifiedTime(std::int64_t seconds)
{
    // The reverse of win::UnixSeconds: 0 seconds gives 116444736000000000 ticks. The last access
    // time is set to the same value, and the creation time is left alone.
    const std::uint64_t ticks = static_cast<std::uint64_t>(seconds + 11644473600LL) * 10000000ULL;
    FILETIME time;
    time.dwLowDateTime  = static_cast<DWORD>(ticks & 0xFFFFFFFFU);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    if (!::SetFileTime(m_handle, nullptr, &time, &time))
        return LastError("cannot set the modification time");
    return {};
}

Result<StdioFile> CFile::ToStdio(const char* mode)
{
    const std::string text = mode;
    int flags              = _O_BINARY;
    if (text.find('+') == std::string::npos && text.find('r') != std::string::npos)
        flags |= _O_RDONLY;
    if (text.find('a') != std::string::npos)
        flags |= _O_APPEND;
    // Until this succeeds the CFile still owns the handle, so a failure here leaves it open and
    // usable.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(m_handle), flags);
    if (fd < 0)
        return Error{ErrorKind::Other, 0, "cannot open a stream on the file"};
    // From here the descriptor owns the handle.
    static_cast<void>(Release());
    std::FILE* file = ::_fdopen(fd, mode);
    // Closing the descriptor closes the handle with it; the CFile has already let go and must not
    // close it again.
    if (file == nullptr)
    {
        ::_close(fd);
        return Error{ErrorKind::Other, 0, "cannot open a stream on the file"};
    }
    return StdioFile(file);
}

Result<FileInfo> PathInfo(const std::string& path)
{
    return InfoOfPath(path, false);
}

Result<FileInfo> LinkInfo(const std::string& path)
{
    return InfoOfPath(path, true);
}

// Gives the path in the bytes of the system code page, or an error if a character has no
// equivalent there. It does not substitute, since a changed name could belong to another file.
Result<std::string> SystemCodePagePath(const std::string& path)
{
    const int size  = static_cast<int>(path.size());
    const int nWide = size == 0 ? 0
                                : ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                                                        size, nullptr, 0);
    if (nWide <= 0 || ::GetACP() == CP_UTF8)
        return path; // empty, in the system code page already, or that code page is UTF-8
    std::wstring wide(static_cast<std::size_t>(nWide), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, path.data(), size, wide.data(), nWide);
    BOOL bLacking   = FALSE;
    // WC_NO_BEST_FIT_CHARS keeps the system from choosing a similar letter without setting
    // bLacking.
    const int count = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), nWide,
                                            nullptr, 0, nullptr, &bLacking);
    std::string narrow(static_cast<std::size_t>(count > 0 ? count : 0), '\0');
    // The order matters: `narrow` is filled by the call inside this condition, which runs only
    // when the measuring call succeeded and found every character.
    if (count <= 0 || bLacking ||
        ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), nWide, narrow.data(),
                              count, nullptr, &bLacking) <= 0 ||
        bLacking)
    {
        return Error{ErrorKind::Other, ERROR_NO_UNICODE_TRANSLATION,
                     Shown(path) + " has a character that the system code page (" +
                         std::to_string(::GetACP()) + ") lacks"};
    }
    return narrow;
}

// A file that cannot be examined makes the answer false, so false does not prove that the files
// differ. Devices are excluded because InfoOfHandle reads no identity for them.
bool IsSameFile(const std::string& a, const std::string& b)
{
    const Result<FileInfo> infoA = PathInfo(a);
    const Result<FileInfo> infoB = PathInfo(b);
    return infoA.ok() && infoB.ok() && infoA->kind != FileKind::Device && infoA->id == infoB->id;
}

bool IsSameFile(const CFile& a, const CFile& b)
{
    if (!a.IsOpen() || !b.IsOpen())
        return false;
    const Result<FileInfo> infoA = a.Info();
    const Result<FileInfo> infoB = b.Info();
    return infoA.ok() && infoB.ok() && infoA->kind != FileKind::Device && infoA->id == infoB->id;
}

// The path is opened afresh and its links are followed, so a link to the open file counts as the
// same file.
bool IsSameFile(const CFile& a, const std::string& b)
{
    if (!a.IsOpen())
        return false;
    const Result<FileInfo> infoA = a.Info();
    const Result<FileInfo> infoB = PathInfo(b);
    return infoA.ok() && infoB.ok() && infoA->kind != FileKind::Device && infoA->id == infoB->id;
}

Result<OpenedFile> OpenRegularForReading(const std::string& path)
{
    const std::wstring wide = win::Widen(path);
    // A pipe without a server fails here at once; nothing on Windows waits in CreateFileW.
    CFile file(::CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.IsOpen())
    {
        // The code is saved first, because GetFileAttributesW may overwrite it. The attributes are
        // asked for because opening a folder this way fails with a plain "access denied", which
        // would not tell the user why.
        const DWORD error      = ::GetLastError();
        const DWORD attributes = ::GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return Error{ErrorKind::NotRegularFile, static_cast<int>(error),
                         Shown(path) + " is a folder, not a regular file"};
        return SystemError("cannot open " + Shown(path), static_cast<int>(error));
    }
    // The facts come from the open handle, not from the path, so they describe the very file that
    // is returned even if the name is replaced meanwhile.
    Result<FileInfo> info = file.Info();
    if (!info)
        return info.error();
    if (info->kind != FileKind::Regular)
    {
        return Error{ErrorKind::NotRegularFile, 0,
                     Shown(path) + " is " + KindText(info->kind) + ", not a regular file"};
    }
    return OpenedFile{std::move(file), *info};
}

// Only the owner's write bit has an effect: 0644 makes a normal file, 0444 a read-only one. The
// returned handle can still write to the read-only file, as the attribute governs later opens.
Result<CFile> CreateExclusive(const std::string& path, std::uint32_t permissions)
{
    // CREATE_NEW fails for any existing name, a link included, and never follows one.
    const DWORD attributes =
        (permissions & 0200U) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
    CFile file(::CreateFileW(win::Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, attributes,
                             nullptr));
    if (!file.IsOpen())
        return LastError("cannot create " + Shown(path));
    return file;
}

// Both names must be on the same volume: without MOVEFILE_COPY_ALLOWED the move fails instead of
// falling back to a copy.
Status MoveIntoPlace(const std::string& from, const std::string& to)
{
    // A handle open for reading cannot be flushed here, and rename() never replaces a file: the
    // move writes the file through to the disk before it has its name, and replaces a link itself.
    if (!::MoveFileExW(win::Widen(from).c_str(), win::Widen(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return SystemError("cannot put " + to + " in place", static_cast<int>(::GetLastError()));
    return {};
}

// A name that does not exist counts as removed, both at the first look and if it disappears before
// the removal. A real folder is not removed: DeleteFileW refuses it and the error is returned.
Status RemoveFile(const std::string& path)
{
    const std::wstring wide = win::Widen(path);
    const DWORD attributes  = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
    {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return {};
        return SystemError("cannot remove " + Shown(path), static_cast<int>(error));
    }
    // A link to a folder is removed as a folder entry; its target stays.
    const bool bFolderLink =
        (attributes & FILE_ATTRIBUTE_DIRECTORY) && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    // DeleteFileW refuses a file with the read-only attribute, so it is cleared first and the
    // other attributes are kept.
    if (attributes & FILE_ATTRIBUTE_READONLY)
        ::SetFileAttributesW(wide.c_str(),
                             attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    const BOOL bRemoved =
        bFolderLink ? ::RemoveDirectoryW(wide.c_str()) : ::DeleteFileW(wide.c_str());
    if (!bRemoved)
    {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND)
            return {};
        return SystemError("cannot remove " + Shown(path), static_cast<int>(error));
    }
    return {};
}

} // namespace tovra::fs
