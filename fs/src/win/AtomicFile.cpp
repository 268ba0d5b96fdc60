// Write-then-rename on Windows: a temporary file beside the target, held open without write
// sharing while its owner lives, moved into place with MoveFileExW (REPLACE_EXISTING and
// WRITE_THROUGH; without REPLACE_EXISTING for the no-replace form, which fails atomically).
#include "tovra/fs/AtomicFile.h"
#include "../Portable.h"
#include "Win.h"

namespace tovra::fs
{

using win::LastError;
using win::Shown;

namespace
{

Status CheckTarget(const std::string& target, ReplacePolicy policy)
{
    const DWORD attributes = ::GetFileAttributesW(win::Widen(target).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
    {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return {};
        return SystemError("cannot examine " + Shown(target), static_cast<int>(error));
    }
    switch (policy)
    {
    case ReplacePolicy::ReplaceAnything:
        return {};
    case ReplacePolicy::NoReplace:
        return Error{ErrorKind::Exists, ERROR_FILE_EXISTS, Shown(target) + " already exists"};
    case ReplacePolicy::ReplaceRegularFile:
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        {
            return Error{ErrorKind::SymbolicLink, 0,
                         Shown(target) + " is a symbolic link; it is not replaced"};
        }
        if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
        {
            return Error{ErrorKind::NotRegularFile, 0,
                         Shown(target) + " is not a regular file; it is not replaced"};
        }
        return {};
    }
    return {};
}

} // namespace

Result<CAtomicFile> CAtomicFile::Create(const std::string& target, AtomicFileOptions options)
{
    const std::string name = win::NameOf(target);
    if (name.empty() || name == "." || name == "..")
        return Error{ErrorKind::Other, 0, "no file name in " + Shown(target)};
    if (Status status = CheckTarget(target, options.replace); !status)
        return status.error();

    CAtomicFile file;
    file.m_strTarget = target;
    file.m_strFolder = win::FolderOf(target);
    file.m_options   = options;
    for (int attempt = 0;; ++attempt)
    {
        const std::string temp =
            win::Beside(target, win::OwnedPrefix(kTempFilePrefix) + win::RandomSuffix());
        // No write sharing: RemoveStalePrivateFolders() cannot open it for writing while we hold
        // it. Delete sharing: the move into place works while the handle is open.
        HANDLE handle =
            ::CreateFileW(win::Widen(temp).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                          FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE)
        {
            file.m_file        = CFile(handle);
            file.m_strTempPath = temp;
            break;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS || attempt >= 100)
            return LastError("cannot create a temporary file in " + Shown(file.m_strFolder));
    }
    // A second handle of the same open file keeps it marked as in use while the caller may close
    // its own (a stdio stream, say).
    HANDLE lock = INVALID_HANDLE_VALUE;
    if (::DuplicateHandle(::GetCurrentProcess(), file.m_file.Native(), ::GetCurrentProcess(), &lock,
                          0, FALSE, DUPLICATE_SAME_ACCESS))
        file.m_lock = CFile(lock);
    return file;
}

void CAtomicFile::Discard() noexcept
{
    // Windows removes a name only when no handle is open without delete sharing; ours share it.
    m_file.Close();
    m_lock.Close();
    if (!m_bCommitted && !m_strTempPath.empty())
        ::DeleteFileW(win::Widen(m_strTempPath).c_str());
    m_strTempPath.clear();
}

void SyncFolderAfterRename(const std::string&) noexcept
{
    // MoveFileExW with MOVEFILE_WRITE_THROUGH has written the new name through already.
}

Status CAtomicFile::PutInPlace()
{
    HANDLE handle = m_lock.IsOpen() ? m_lock.Native() : m_file.Native();
    if (m_options.bSync && handle != kInvalidHandle && !::FlushFileBuffers(handle))
        return LastError("cannot write " + Shown(m_strTarget) + " to the disk");
    if (Status closed = m_file.CloseChecked(); !closed)
        return SystemError("cannot write " + Shown(m_strTarget), closed.code());
    if (Status target = CheckTarget(m_strTarget, m_options.replace); !target)
        return target;
    m_lock.Close();

    const std::wstring temp   = win::Widen(m_strTempPath);
    const std::wstring target = win::Widen(m_strTarget);
    DWORD flags               = m_options.bSync ? MOVEFILE_WRITE_THROUGH : 0;
    if (m_options.replace != ReplacePolicy::NoReplace)
        flags |= MOVEFILE_REPLACE_EXISTING;
    std::optional<std::uint32_t> permissions = m_options.permissions;
    if (!permissions)
    {
        const DWORD old = ::GetFileAttributesW(target.c_str());
        if (old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_READONLY))
            permissions = 0444U;
    }
    if (!::MoveFileExW(temp.c_str(), target.c_str(), flags))
    {
        const DWORD error = ::GetLastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
            return Error{ErrorKind::Exists, static_cast<int>(error),
                         Shown(m_strTarget) + " already exists"};
        return SystemError("cannot put " + Shown(m_strTarget) + " in place",
                           static_cast<int>(error));
    }
    if (permissions && !(*permissions & 0200U))
        ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY);
    return {};
}

} // namespace tovra::fs
