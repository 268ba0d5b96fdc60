// Private folders, tree removal, stale clean-up, free space and writability on Windows.
#include "tovra/fs/Folder.h"
#include "Win.h"
#include "tovra/fs/AtomicFile.h"

#include <vector>

namespace tovra::fs
{

using win::LastError;
using win::Shown;

namespace
{

// Keeps the earliest failure: once `first` holds an error, later ones are dropped. The removal
// routines can so go on past a failure and still report its cause, not the follow-up "folder not
// empty" errors of the parents.
void Note(Status& first, Status status)
{
    if (first.ok() && !status.ok())
        first = std::move(status);
}

struct Entry
{
    std::string name;
    DWORD attributes;
};

// Takes the whole listing before anything is acted on, so callers can delete entries without
// disturbing a running search. A failure halfway gives an error, not a partial list.
Result<std::vector<Entry>> ListFolder(const std::string& folder)
{
    WIN32_FIND_DATAW data{};
    HANDLE find = ::FindFirstFileW(win::Widen(win::Join(folder, "*")).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
    {
        const DWORD error = ::GetLastError();
        // An ordinary folder yields at least "." and "..", but the root of an empty drive matches
        // nothing. That is an empty listing, not a failure.
        if (error == ERROR_FILE_NOT_FOUND)
            return std::vector<Entry>{};
        if (error == ERROR_DIRECTORY || error == ERROR_INVALID_NAME)
            return Error{ErrorKind::NotAFolder, static_cast<int>(error),
                         Shown(folder) + " is not a folder"};
        return SystemError("cannot read the folder " + Shown(folder), static_cast<int>(error));
    }
    std::vector<Entry> entries;
    do
    {
        const std::wstring name = data.cFileName;
        // Both names must go: RemoveContents() would otherwise descend into the same folder again,
        // or climb into its parent.
        if (name != L"." && name != L"..")
            entries.push_back(Entry{win::Narrow(name), data.dwFileAttributes});
    } while (::FindNextFileW(find, &data));
    // Read before FindClose(), which may overwrite the code. FindNextFileW() returns zero both at
    // the end and on a failure, so the code alone tells them apart.
    const DWORD error = ::GetLastError();
    ::FindClose(find);
    if (error != ERROR_NO_MORE_FILES)
        return SystemError("cannot read the folder " + Shown(folder), static_cast<int>(error));
    return entries;
}

// Empties `path` but leaves the folder itself to the caller. A failing entry does not stop the
// loop: as much as possible is removed, and the first failure is returned.
Status RemoveContents(const std::string& path, int depth)
{
    Result<std::vector<Entry>> entries = ListFolder(path);
    if (!entries)
        return entries.status();
    Status first;
    for (const Entry& entry : *entries)
    {
        const std::string child = win::Join(path, entry.name);
        // A link (symbolic link or junction) is removed as a name; nothing below it is touched.
        if ((entry.attributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !(entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        {
            // Bounds the recursion and so the stack. The top call has depth 0, so a folder 257
            // levels down is still emptied, while a subfolder inside it is refused. Its parents
            // then fail as not empty, but Note() keeps this reason.
            if (depth > 256)
            {
                Note(first, Error{ErrorKind::Other, 0, Shown(child) + " lies too deep to remove"});
                continue;
            }
            Note(first, RemoveContents(child, depth + 1));
            // The folder must be empty by now, hence the recursion first. One that has meanwhile
            // vanished counts as removed.
            if (!::RemoveDirectoryW(win::Widen(child).c_str()) &&
                ::GetLastError() != ERROR_FILE_NOT_FOUND)
                Note(first, LastError("cannot remove the folder " + Shown(child)));
        }
        else
        {
            Note(first, RemoveFile(child));
        }
    }
    return first;
}

} // namespace

Result<CPrivateFolder> CPrivateFolder::Create(const std::string& parent, std::string_view prefix)
{
    // A separator would put the folder somewhere other than directly in `parent`.
    if (prefix.empty() || prefix.find_first_of("/\\") != std::string_view::npos)
        return Error{ErrorKind::Other, 0, "unusable private folder prefix " + Shown(prefix)};
    // Only a name that is already taken leads to another round with a new random suffix; other
    // errors end the loop at once. Attempts 0 to 100 allow 101 names.
    for (int attempt = 0;; ++attempt)
    {
        const std::string name  = win::OwnedPrefix(prefix) + win::RandomSuffix();
        const std::string path  = parent.empty() ? name : win::Join(parent, name);
        const std::wstring wide = win::Widen(path);
        // Creation fails if the name exists, so success means that this call made the folder and
        // no earlier content is in it.
        if (::CreateDirectoryW(wide.c_str(), nullptr))
        {
            CPrivateFolder folder;
            // Set before the lock is tried, because Remove() does nothing while the path is empty
            // and the failure branch below relies on it.
            folder.m_strPath = path;
            // Held open without delete sharing: no other process can remove or rename the folder
            // while it is ours, and RemoveStalePrivateFolders() sees it is in use.
            folder.m_lock = CFile(
                ::CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
            if (!folder.m_lock.IsOpen())
            {
                // The error is captured before Remove(), whose own system calls would replace the
                // last error code.
                const Error error = LastError("cannot lock the private folder " + Shown(path));
                static_cast<void>(folder.Remove());
                return error;
            }
            return folder;
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_ALREADY_EXISTS || attempt >= 100)
        {
            // The creation error alone does not say whether `parent` is missing or is a file, so
            // its attributes are looked up for a clearer reason. `error` still holds the code from
            // CreateDirectoryW().
            const DWORD attributes = ::GetFileAttributesW(win::Widen(parent).c_str());
            if (!parent.empty() && attributes != INVALID_FILE_ATTRIBUTES &&
                !(attributes & FILE_ATTRIBUTE_DIRECTORY))
                return Error{ErrorKind::NotAFolder, static_cast<int>(error),
                             "cannot make a private folder in " + Shown(parent) + ": not a folder"};
            return SystemError(
                "cannot make a private folder in " +
                    (parent.empty() ? std::string("the current folder") : Shown(parent)),
                static_cast<int>(error));
        }
    }
}

std::string CPrivateFolder::PathOf(std::string_view name) const
{
    return win::Join(m_strPath, name);
}

Status CPrivateFolder::Remove()
{
    if (m_strPath.empty())
        return {};
    // The contents first, while the folder is still held; the folder itself only once our handle
    // is closed (Windows keeps a folder that is open without delete sharing).
    Status status = RemoveContents(m_strPath, 0);
    m_lock.Close();
    if (!::RemoveDirectoryW(win::Widen(m_strPath).c_str()) &&
        ::GetLastError() != ERROR_FILE_NOT_FOUND)
        Note(status, LastError("cannot remove the folder " + Shown(m_strPath)));
    // Cleared even after a failure, so a further Remove() returns success without trying again.
    m_strPath.clear();
    return status;
}

// Fails as a whole only when the parent cannot be examined or listed. Trouble with a single entry
// goes into `failures`, and the remaining entries are still handled.
Result<StaleCleanup> RemoveStalePrivateFolders(const std::string& parent, std::string_view prefix)
{
    const std::string folder = parent.empty() ? std::string(".") : parent;
    const DWORD attributes   = ::GetFileAttributesW(win::Widen(folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return LastError("cannot read the folder " + Shown(folder));
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return Error{ErrorKind::NotAFolder, ERROR_DIRECTORY, Shown(folder) + " is not a folder"};
    Result<std::vector<Entry>> entries = ListFolder(folder);
    if (!entries)
        return entries.error();

    StaleCleanup cleanup;
    for (const Entry& entry : *entries)
    {
        const std::string& name              = entry.name;
        const std::optional<StaleName> stale = ParseStaleName(name, prefix);
        // An entry stays as long as its owner's process id may be in use. This protects the
        // folders of this very process, and also keeps a leftover whose id has since passed to an
        // unrelated process.
        if (!stale || win::ProcessMayBeAlive(static_cast<unsigned long>(stale->owner)))
            continue;
        const bool bTempFile = stale->bTempFile;
        // A link is left alone even if its name matches.
        if (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            continue;
        const bool bFolder = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // The kind told by the name must fit the kind on disk. Both true is a folder with a
        // temporary file's name, both false a file with a private folder's name; neither is
        // touched.
        if (bTempFile == bFolder)
            continue;
        const std::string path = win::Join(folder, name);
        // An owner of another machine holds its handle without write (file) or delete (folder)
        // sharing: then this open fails and the entry stays.
        CFile probe(::CreateFileW(
            win::Widen(path).c_str(), bTempFile ? GENERIC_WRITE : DELETE,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        // An entry that cannot be opened is passed over silently and does not appear in
        // `failures`.
        if (!probe.IsOpen())
            continue;
        // Closed before the removal, since an open handle could delay the actual disappearance of
        // the entry.
        probe.Close();
        Status removed = bTempFile ? RemoveFile(path) : RemoveTree(path);
        if (removed)
            cleanup.removed.push_back(path);
        else
            cleanup.failures.push_back(removed.error());
    }
    return cleanup;
}

// Success means that nothing is left at `path`, so a path that did not exist to begin with is fine
// too.
Status RemoveTree(const std::string& path)
{
    const std::wstring wide = win::Widen(path);
    const DWORD attributes  = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
    {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return {};
        return SystemError("cannot examine " + Shown(path), static_cast<int>(error));
    }
    // Files and links go by name. Listing a link to a folder would instead reach the contents of
    // its target.
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return RemoveFile(path);
    Status first = RemoveContents(path, 0);
    // Tried even when some contents remain; the resulting error is then dropped in favour of the
    // first one.
    if (!::RemoveDirectoryW(wide.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND)
        Note(first, LastError("cannot remove the folder " + Shown(path)));
    return first;
}

// Creates the missing folders from the outermost inwards: "a/b/c" tries "a", then "a/b", then
// "a/b/c". Folders made before a failure stay.
Status MakeFolders(const std::string& path)
{
    if (path.empty())
        return Error{ErrorKind::NotFound, ERROR_PATH_NOT_FOUND, "no folder name given"};
    std::size_t pos = 0;
    // Skip what names the root: "C:\", "\\server\share\", "\".
    if (path.size() >= 2 && path[1] == ':')
        pos = 3;
    else if (path.rfind("\\\\", 0) == 0 || path.rfind("//", 0) == 0)
    {
        // For "\\server\share\x" this finds the separator at 8, then the one at 14, and leaves
        // `pos` at 15, so the first folder tried is the one below the share. Without a folder part
        // `pos` becomes the path's size.
        pos = path.find_first_of("/\\", 2);
        pos = pos == std::string::npos ? path.size() : path.find_first_of("/\\", pos + 1);
        pos = pos == std::string::npos ? path.size() : pos + 1;
    }
    for (;;)
    {
        const std::size_t slash = path.find_first_of("/\\", pos);
        const std::string part  = path.substr(0, slash);
        // A leading separator gives an empty part, which is skipped.
        if (!part.empty() && part.size() > 0 &&
            !::CreateDirectoryW(win::Widen(part).c_str(), nullptr))
        {
            // An existing folder also makes the creation fail, so what counts is whether a folder
            // is there now. This also covers one made by another process at the same moment, and a
            // trailing separator.
            const DWORD error      = ::GetLastError();
            const DWORD attributes = ::GetFileAttributesW(win::Widen(part).c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES)
                return SystemError("cannot make the folder " + Shown(part),
                                   static_cast<int>(error));
            if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
                return Error{ErrorKind::NotAFolder, ERROR_DIRECTORY,
                             Shown(part) + " is not a folder"};
        }
        if (slash == std::string::npos)
            return {};
        pos = slash + 1;
    }
}

Result<std::uint64_t> FreeSpace(const std::string& folder)
{
    // The first output is what the calling user may use, which quotas can make smaller than the
    // free space of the volume.
    ULARGE_INTEGER available{};
    if (!::GetDiskFreeSpaceExW(win::Widen(folder.empty() ? std::string(".") : folder).c_str(),
                               &available, nullptr, nullptr))
        return LastError("cannot find the free space of " + Shown(folder));
    return static_cast<std::uint64_t>(available.QuadPart);
}

Status CheckFolderWritable(const std::string& folder)
{
    const std::string path = folder.empty() ? std::string(".") : folder;
    const DWORD attributes = ::GetFileAttributesW(win::Widen(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
    {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return Error{ErrorKind::NotFound, static_cast<int>(error),
                         "the folder " + Shown(path) + " does not exist"};
        return SystemError("cannot examine " + Shown(path), static_cast<int>(error));
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return Error{ErrorKind::NotAFolder, ERROR_DIRECTORY, Shown(path) + " is not a folder"};
    // Windows has no access() that knows the ACLs: a real file says it.
    for (int attempt = 0;; ++attempt)
    {
        const std::string probe =
            win::Join(path, win::OwnedPrefix(kTempFilePrefix) + win::RandomSuffix());
        // CREATE_NEW cannot open or truncate an existing file, and delete-on-close makes the
        // system remove the probe when the handle is closed.
        HANDLE handle =
            ::CreateFileW(win::Widen(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle != INVALID_HANDLE_VALUE)
        {
            ::CloseHandle(handle);
            return {};
        }
        // Only a name collision is worth another try with a new suffix; any other error is the
        // answer.
        if (::GetLastError() != ERROR_FILE_EXISTS || attempt >= 100)
            return LastError("cannot write in " + Shown(path));
    }
}

Result<std::string> ExecutablePath()
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;)
    {
        const DWORD n =
            ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return LastError("cannot find the program's own file");
        // On a short buffer the call fills it and returns its full size, so only a smaller count
        // proves the path complete. The count excludes the terminating null, which the resize cuts
        // off.
        if (n < buffer.size())
        {
            buffer.resize(n);
            return win::Narrow(buffer);
        }
        // Doubling from 260 passes 32768 at 33280; if that is still too small, the search ends.
        if (buffer.size() > 32768)
            return Error{ErrorKind::Other, ERROR_INSUFFICIENT_BUFFER,
                         "the program's own path is too long"};
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace tovra::fs
