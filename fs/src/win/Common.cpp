// Error texts, path conversion and the small helpers every Windows source of the file layer shares.
#include "Win.h"

#include "tovra/text/Display.h"

namespace tovra::fs
{

// Turns Windows error codes into the layer's Error values, and converts and takes apart the paths
// it works with. A failed call goes through win::LastError to SystemError, which joins the
// caller's words, the system's text and an ErrorKind. Paths stay narrow strings while they are
// split or joined, and Widen converts them for the wide-character API. InfoOfHandle fills a
// FileInfo from an open handle, for path and handle queries alike.
std::string ErrnoText(int code)
{
    wchar_t* buffer   = nullptr;
    // The system allocates the buffer, so the argument is really the address of our pointer and
    // LocalFree has to release it. IGNORE_INSERTS leaves marks such as %1 as they stand, since no
    // arguments are passed for them.
    const DWORD count = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = count > 0 && buffer != nullptr ? std::wstring(buffer, count) : L"";
    if (buffer != nullptr)
        ::LocalFree(buffer);
    // "Access is denied.\r\n" becomes "Access is denied", so that the text can stand inside a
    // longer reason.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' ||
                             text.back() == L'.'))
        text.pop_back();
    return text.empty() ? "error " + std::to_string(code) : win::Narrow(text);
}

// Takes Windows error codes here, not errno values. A code without a case becomes Other;
// SystemError keeps the number beside the kind.
ErrorKind KindOfErrno(int code)
{
    switch (static_cast<DWORD>(code))
    {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        return ErrorKind::NotFound;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_DIR_NOT_EMPTY:
        return ErrorKind::Exists;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case 1295: // ERROR_DISK_QUOTA_EXCEEDED, missing from some MinGW headers
        return ErrorKind::NoSpace;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_PRIVILEGE_NOT_HELD:
        return ErrorKind::AccessDenied;
    case ERROR_CANT_RESOLVE_FILENAME:
        return ErrorKind::SymbolicLink;
    case ERROR_DIRECTORY:
        return ErrorKind::NotAFolder;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY:
        return ErrorKind::Busy;
    case ERROR_TIMEOUT:
    case WAIT_TIMEOUT:
        return ErrorKind::TimedOut;
    default:
        return ErrorKind::Other;
    }
}

Error SystemError(const std::string& what, int code)
{
    return Error{KindOfErrno(code), code, what + ": " + ErrnoText(code)};
}

namespace win
{

namespace
{

// Strict UTF-8 comes first; bytes that are not valid UTF-8, such as a lone 0xE9, are read in the
// system code page instead. The result is empty for empty input and when both conversions fail.
std::wstring ToWide(std::string_view path)
{
    if (path.empty())
        return {};
    const int size = static_cast<int>(path.size());
    UINT codePage  = CP_UTF8;
    DWORD flags    = MB_ERR_INVALID_CHARS;
    int count      = ::MultiByteToWideChar(codePage, flags, path.data(), size, nullptr, 0);
    if (count <= 0)
    {
        codePage = CP_ACP;
        flags    = 0;
        count    = ::MultiByteToWideChar(codePage, flags, path.data(), size, nullptr, 0);
    }
    std::wstring wide(static_cast<std::size_t>(count > 0 ? count : 0), L'\0');
    if (count > 0)
        ::MultiByteToWideChar(codePage, flags, path.data(), size, wide.data(), count);
    return wide;
}

} // namespace

std::wstring Widen(std::string_view path)
{
    std::wstring wide = ToWide(path);
    // Paths near MAX_PATH and beyond take the "\\?\" form, which passes them to the file system
    // unparsed: made absolute and normalised first, since that form knows no "/", "." or "..".
    if (wide.size() < 240 || wide.rfind(L"\\\\?\\", 0) == 0)
        return wide;
    const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return wide;
    // The first call returned the room needed with the terminator, the second returns the length
    // without it. A length that is not smaller than the room means the path did not fit, and the
    // unprefixed path is used.
    std::wstring full(needed, L'\0');
    const DWORD length = ::GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed)
        return wide;
    full.resize(length);
    // \\server\share\f becomes \\?\UNC\server\share\f, and C:\f becomes \\?\C:\f.
    if (full.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::string Narrow(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int count =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(count > 0 ? count : 0), '\0');
    if (count > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), count, nullptr,
                              nullptr);
    return narrow;
}

std::string Shown(std::string_view path)
{
    return text::EscapeForDisplay(path);
}

namespace
{

std::size_t LastSeparator(const std::string& path)
{
    // A Shift-JIS trail byte may be 0x5C; paths reach the layer as UTF-8, where it never is.
    return path.find_last_of("/\\");
}

} // namespace

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = LastSeparator(path);
    if (slash == std::string::npos)
        return ".";
    // A root keeps its separator: "C:\f" gives "C:\" and "/f" gives "/", because "C:" alone would
    // mean the current folder of that drive. "a\b" gives plain "a".
    if (slash == 0 || (slash == 2 && path[1] == ':'))
        return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const std::size_t slash = LastSeparator(path);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Beside(const std::string& path, std::string_view name)
{
    const std::size_t slash = LastSeparator(path);
    std::string result = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    result += name;
    return result;
}

std::string Join(const std::string& folder, std::string_view name)
{
    if (folder.empty())
        return std::string(name);
    const char last = folder.back();
    return folder + (last == '/' || last == '\\' ? "" : "\\") + std::string(name);
}

// Doubt counts as alive: pid 0, a process we may not open, and an exit code that cannot be read.
// The exit code is needed because a finished process can still be opened while someone holds a
// handle to it.
bool ProcessMayBeAlive(unsigned long pid)
{
    if (pid == 0)
        return true;
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr)
        return ::GetLastError() != ERROR_INVALID_PARAMETER; // no such process
    DWORD exitCode      = 0;
    const bool bRunning = !::GetExitCodeProcess(process, &exitCode) || exitCode == STILL_ACTIVE;
    ::CloseHandle(process);
    return bRunning;
}

Error LastError(const std::string& what)
{
    return SystemError(what, static_cast<int>(::GetLastError()));
}

std::int64_t UnixSeconds(const FILETIME& time)
{
    const std::uint64_t ticks =
        (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    // FILETIME counts 100 ns ticks from 1601, and 11644473600 seconds lie between 1601 and 1970.
    // So 116444736000000000 ticks give 0, and earlier times come out negative.
    return static_cast<std::int64_t>(ticks / 10000000ULL) - 11644473600LL;
}

// `error` is written only when the query for the file's data fails, so callers set it beforehand.
// Pipes and character devices return early with nothing but their kind filled in.
FileInfo InfoOfHandle(HANDLE handle, bool bLinkItself, bool& bOk, DWORD& error)
{
    FileInfo info;
    bOk              = false;
    const DWORD type = ::GetFileType(handle);
    if (type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR)
    {
        info.kind = type == FILE_TYPE_PIPE ? FileKind::Fifo : FileKind::Device;
        bOk       = true;
        return info;
    }
    BY_HANDLE_FILE_INFORMATION data{};
    if (!::GetFileInformationByHandle(handle, &data))
    {
        error = ::GetLastError();
        return info;
    }
    info.id.device = data.dwVolumeSerialNumber;
    info.id.index  = (static_cast<std::uint64_t>(data.nFileIndexHigh) << 32) | data.nFileIndexLow;
    info.size      = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    info.modifiedTime = UnixSeconds(data.ftLastWriteTime);
    info.permissions  = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444U : 0666U;
    if (bLinkItself && (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    {
        FILE_ATTRIBUTE_TAG_INFO tag{};
        // Only symbolic links and mount points (junctions) count as links. Other reparse points
        // fall through and are reported as the folder or regular file they appear to be.
        if (::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
            (tag.ReparseTag == IO_REPARSE_TAG_SYMLINK ||
             tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT))
        {
            info.kind = FileKind::SymbolicLink;
            bOk       = true;
            return info;
        }
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
    {
        info.kind        = FileKind::Folder;
        // The read-only attribute of a folder does not stop files from being created in it, so it
        // is not reported as a permission.
        info.permissions = 0777U;
    }
    else
    {
        info.kind = FileKind::Regular;
    }
    bOk = true;
    return info;
}

} // namespace win
} // namespace tovra::fs

std::uint64_t tovra::fs::CurrentProcessId()
{
    return static_cast<std::uint64_t>(::GetCurrentProcessId());
}
