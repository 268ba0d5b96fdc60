// Files that appear complete or not at all.
//
// CAtomicFile writes into a temporary file beside the target, in the same folder, so the final
// rename never crosses a file system. The temporary name is recognisable,
// ".tovra-tmp-<pid>-XXXXXX", and the temporary file is locked while its owner lives, so
// RemoveStalePrivateFolders() can remove one left behind by a killed process and never one in use.
//
//   auto file = fs::CAtomicFile::Create("/out/qcv2_a.lzh");
//   if (!file) return file.status();
//   ... write through file->File() ...
//   return file->Commit();  // or let it go: the destructor removes the uncommitted file
#pragma once

#include "tovra/fs/File.h"
#include "tovra/fs/Result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovra::fs
{

// The start of every temporary file name the layer makes.
inline constexpr std::string_view kTempFilePrefix = ".tovra-tmp-";

// What Commit() may do to an existing target.
enum class ReplacePolicy
{
    // Replace a regular file; refuse (ErrorKind::SymbolicLink / NotRegularFile) when the target is
    // a symbolic link, a folder, a FIFO or the like. The link is reported, never followed.
    ReplaceRegularFile,
    // Replace whatever is there (rename(2) semantics: a link itself is replaced, not followed).
    ReplaceAnything,
    // Refuse any existing target with ErrorKind::Exists, atomically (no window between check and
    // rename).
    NoReplace,
};

struct AtomicFileOptions
{
    ReplacePolicy replace = ReplacePolicy::ReplaceRegularFile;
    // fsync the file before the rename and the folder after it.
    bool bSync = true;
    // The new file's permission bits. Unset: those of the regular file it replaces, or 0666 reduced
    // by the umask for a new name.
    std::optional<std::uint32_t> permissions;
};

class CAtomicFile
{
  public:
    // Creates the temporary file in the folder of `target` (O_CREAT|O_EXCL|O_NOFOLLOW). With
    // NoReplace or ReplaceRegularFile an unusable target is already refused here, so no work is
    // wasted; Commit() checks again.
    static Result<CAtomicFile> Create(const std::string& target, AtomicFileOptions options = {});

    CAtomicFile(CAtomicFile&& other) noexcept;
    CAtomicFile& operator=(CAtomicFile&& other) noexcept;
    CAtomicFile(const CAtomicFile&)            = delete;
    CAtomicFile& operator=(const CAtomicFile&) = delete;
    // Removes the temporary file unless it was committed.
    ~CAtomicFile();

    // The temporary file, open for writing and reading. Write through it until Commit(); if it is
    // turned into a stdio stream (CFile::ToStdio), flush and close that stream before Commit().
    [[nodiscard]] CFile& File() { return m_file; }
    [[nodiscard]] const std::string& Target() const { return m_strTarget; }
    [[nodiscard]] const std::string& TempPath() const { return m_strTempPath; }
    [[nodiscard]] bool IsCommitted() const { return m_bCommitted; }

    // Syncs (if asked), closes, applies the permissions and renames the file into place, then syncs
    // the folder. On failure the temporary file is removed and the target is as it was.
    Status Commit();
    // Removes the temporary file now. Idempotent.
    void Discard() noexcept;

  private:
    CAtomicFile() = default;
    // The system's steps of Commit(): to the disk, the target checked, the file closed and renamed
    // over the target. On failure Commit() discards the temporary file.
    Status PutInPlace();

    std::string m_strTarget;
    std::string m_strTempPath;
    std::string m_strFolder;
    CFile m_file;
    CFile m_lock; // holds the temporary file's lock until the name is gone or committed
    AtomicFileOptions m_options;
    bool m_bCommitted = false;
};

// Writes `bytes` to `path` so that readers see the old content or the new one, never a part: a
// CAtomicFile written, committed and synced.
Status WriteFileAtomically(const std::string& path, std::string_view bytes,
                           AtomicFileOptions options = {});

} // namespace tovra::fs
