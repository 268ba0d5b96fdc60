// Folders: private working folders, removing trees, free space, writability.
#pragma once

#include "tovra/fs/File.h"
#include "tovra/fs/Result.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovra::fs
{

// The start of every private folder name the layer makes: ".tovra-<pid>-XXXXXX".
inline constexpr std::string_view kPrivateFolderPrefix = ".tovra-";

// A fresh folder only this user may enter (mode 0700), named "<prefix><pid>-XXXXXX" inside
// `parent`, removed with everything in it when the object goes (on every path: return, error,
// exception). While the object lives the folder is locked (flock on the folder itself), so
// RemoveStalePrivateFolders() in another process leaves it alone.
class CPrivateFolder
{
  public:
    // `parent` "" is the current folder.
    static Result<CPrivateFolder> Create(const std::string& parent,
                                         std::string_view prefix = kPrivateFolderPrefix);

    CPrivateFolder(CPrivateFolder&& other) noexcept;
    CPrivateFolder& operator=(CPrivateFolder&& other) noexcept;
    CPrivateFolder(const CPrivateFolder&)            = delete;
    CPrivateFolder& operator=(const CPrivateFolder&) = delete;
    ~CPrivateFolder();

    // The folder's path: parent + "/" + its name.
    [[nodiscard]] const std::string& Path() const { return m_strPath; }
    // Path() + "/" + name.
    [[nodiscard]] std::string PathOf(std::string_view name) const;
    // Removes the folder and its tree now and reports the first failure. Idempotent.
    Status Remove();

  private:
    CPrivateFolder() = default;
    std::string m_strPath;
    CFile m_lock; // the folder opened and locked
};

// What RemoveStalePrivateFolders() did.
struct StaleCleanup
{
    std::vector<std::string> removed; // paths removed (folders and temporary files)
    std::vector<Error> failures;      // stale entries that could not be removed completely
};

// Removes from `parent` the private folders ("<prefix><pid>-*") and temporary files
// ("<prefix>tmp-<pid>-*", as CAtomicFile makes them) whose owner is provably gone: the process of
// that pid no longer exists AND the lock is free. An entry in use by a live process, a symbolic
// link, or a name of another form is never touched. Fails only when `parent` cannot be read.
Result<StaleCleanup> RemoveStalePrivateFolders(const std::string& parent,
                                               std::string_view prefix = kPrivateFolderPrefix);

// Removes `path` and, if it is a folder, everything in it. Never follows a symbolic link: a link
// is removed as a name, the tree it points to is left alone. Goes on after a failure, removes what
// it can and reports the first failure. A missing `path` is success.
Status RemoveTree(const std::string& path);

// Creates `path` and the folders on its way (mode 0777 reduced by the umask). Success when it
// exists as a folder already; ErrorKind::NotAFolder when a file stands in the way.
Status MakeFolders(const std::string& path);

// Bytes an unprivileged user may still write on the file system of `folder` (f_bavail * f_frsize).
Result<std::uint64_t> FreeSpace(const std::string& folder);

// Checks that `folder` exists (NotFound), is a folder (NotAFolder) and that this process can create
// files in it (AccessDenied, or whatever a real create-and-remove probe reports).
Status CheckFolderWritable(const std::string& folder);

// The running program's own file (/proc/self/exe; GetModuleFileNameW on Windows).
Result<std::string> ExecutablePath();

} // namespace tovra::fs
