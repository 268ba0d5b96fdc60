// Lock files on Windows: LockFileEx on "<name>.lock". On release the file is marked for deletion
// while still locked; a waiter that then gets the lock sees the mark and starts over on the new
// file, so two holders can never each believe they own the lock.
#include "tovra/fs/Lock.h"
#include "../Portable.h"
#include "Win.h"

#include <algorithm>
#include <thread>

namespace tovra::fs
{

using win::LastError;
using win::Shown;

namespace
{

// The locked range lies far past anything written, so the pid text stays readable.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

// Does not wait: a range held elsewhere makes it return false at once, with the reason in
// GetLastError() for the caller.
bool LockRange(HANDLE file)
{
    OVERLAPPED overlapped{};
    overlapped.OffsetHigh = kLockOffsetHigh;
    return ::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                        &overlapped) != 0;
}

bool DeletePending(HANDLE file)
{
    FILE_STANDARD_INFO info{};
    return ::GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info) &&
           info.DeletePending;
}

// Reads the pid a holder wrote: "1234\r\n" gives "1234". The result is empty when the file cannot
// be opened or read, or does not start with a digit. It serves the message only and decides
// nothing about the lock.
std::string HolderOf(const std::string& path)
{
    // The holder has the file open for writing and deletion, so without sharing both this open
    // would fail.
    HANDLE file = ::CreateFileW(win::Widen(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    char buffer[32] = {};
    DWORD got       = 0;
    static_cast<void>(::ReadFile(file, buffer, sizeof buffer - 1, &got, nullptr));
    ::CloseHandle(file);
    std::string text(buffer, got);
    text.erase(std::find_if(text.begin(), text.end(), [](char c) { return c < '0' || c > '9'; }),
               text.end());
    return text;
}

Error BusyError(const std::string& path)
{
    const std::string holder = HolderOf(path);
    return Error{ErrorKind::Busy, ERROR_LOCK_VIOLATION,
                 Shown(path) + " is held by another process" +
                     (holder.empty() ? std::string() : " (pid " + holder + ")")};
}

} // namespace

std::string CFileLock::LockPathFor(const std::string& target)
{
    return target + ".lock";
}

Result<CFileLock> CFileLock::TryAcquire(const std::string& lockPath)
{
    const std::wstring wide = win::Widen(lockPath);
    const DWORD attributes  = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
    {
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            return Error{ErrorKind::SymbolicLink, 0,
                         "the lock file " + Shown(lockPath) + " is a symbolic link"};
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            return Error{ErrorKind::NotRegularFile, 0,
                         "the lock file " + Shown(lockPath) + " is not a regular file"};
    }
    // Another round is needed when the file found is on its way to deletion. The limit keeps a
    // rapid series of holders from trapping the caller here.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        CFile file(::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.IsOpen())
        {
            // A file marked for deletion by its last holder cannot be opened until it is gone.
            const DWORD error = ::GetLastError();
            const bool bDeletePending =
                error == ERROR_ACCESS_DENIED &&
                ::GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
            // Attempts 0 to 98 wait a millisecond and retry; the last one reports the lock as
            // busy.
            if (bDeletePending && attempt < 99)
            {
                ::Sleep(1);
                continue;
            }
            if (bDeletePending)
                return BusyError(lockPath);
            return SystemError("cannot open the lock file " + Shown(lockPath),
                               static_cast<int>(error));
        }
        // A path can also open a device or a pipe, where a lock file makes no sense.
        if (::GetFileType(file.Native()) != FILE_TYPE_DISK)
            return Error{ErrorKind::NotRegularFile, 0,
                         "the lock file " + Shown(lockPath) + " is not a regular file"};
        if (!LockRange(file.Native()))
        {
            // These codes mean that someone else holds the range. Others are real failures and
            // keep their own reason.
            if (::GetLastError() == ERROR_LOCK_VIOLATION || ::GetLastError() == ERROR_IO_PENDING)
                return BusyError(lockPath);
            return LastError("cannot lock " + Shown(lockPath));
        }
        // The lock was won on a file its last holder has already marked. Leaving the round closes
        // the handle, so the file can vanish and the next open can create a new one.
        if (DeletePending(file.Native()))
            continue;
        // Written only under the lock. The file is cut to nothing first, or a longer pid left by a
        // crashed holder would show through: "99" over "12345" must not leave old digits. Failures
        // are ignored because the lock holds without the text.
        const std::string pid = std::to_string(::GetCurrentProcessId()) + "\r\n";
        LARGE_INTEGER zero{};
        DWORD written = 0;
        if (::SetFilePointerEx(file.Native(), zero, nullptr, FILE_BEGIN) &&
            ::SetEndOfFile(file.Native()))
            static_cast<void>(::WriteFile(file.Native(), pid.data(), static_cast<DWORD>(pid.size()),
                                          &written, nullptr));
        CFileLock lock;
        lock.m_strPath = lockPath;
        // The lock belongs to the open handle, so moving the handle hands over the lock without a
        // gap.
        lock.m_file    = std::move(file);
        return lock;
    }
    return BusyError(lockPath);
}

// Does nothing without a held lock, so repeated calls are harmless.
void CFileLock::Release() noexcept
{
    if (!m_file.IsOpen())
        return;
    // Marking needs the DELETE access that TryAcquire() asks for. If it fails, the file merely
    // stays behind, and the next TryAcquire() opens it as it is.
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    static_cast<void>(::SetFileInformationByHandle(m_file.Native(), FileDispositionInfo,
                                                   &disposition, sizeof disposition));
    m_file.Close(); // closing lets the lock go
}

int TimedOutCode()
{
    return ERROR_TIMEOUT;
}

} // namespace tovra::fs
