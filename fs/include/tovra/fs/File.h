// Open files, file facts and the same-file test.
//
// Paths are narrow strings: the bytes the POSIX calls take; on Windows, UTF-8 that the layer turns
// into wide paths itself (a path that is not valid UTF-8 is read in the system code page, so CP932
// text still reaches its file; long paths get the "\\?\" form inside). No caller needs a platform
// #ifdef: CFile owns whatever the system gives (a descriptor, a handle) and offers the few
// operations the program uses.
#pragma once

#include "tovra/fs/Result.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace tovra::fs
{

#ifdef _WIN32
using NativeHandle                       = void*; // HANDLE
inline const NativeHandle kInvalidHandle = reinterpret_cast<void*>(static_cast<std::intptr_t>(-1));
#else
using NativeHandle                           = int; // file descriptor
inline constexpr NativeHandle kInvalidHandle = -1;
#endif

enum class FileKind
{
    Regular,
    Folder,
    SymbolicLink, // only from LinkInfo(): the other calls follow links
    Fifo,
    Device,
    Socket,
    Other,
};

// Identity of a file on this machine: device and inode on POSIX, volume serial and file index on
// Windows. Two names with equal ids are the same file.
struct FileId
{
    std::uint64_t device = 0;
    std::uint64_t index  = 0;
    friend bool operator==(const FileId& a, const FileId& b)
    {
        return a.device == b.device && a.index == b.index;
    }
    friend bool operator!=(const FileId& a, const FileId& b) { return !(a == b); }
};

struct FileInfo
{
    FileKind kind = FileKind::Other;
    FileId id;
    std::uint64_t size        = 0;
    std::int64_t modifiedTime = 0; // seconds since 1970-01-01 UTC
    std::uint32_t permissions = 0; // the permission bits (07777) on POSIX; 0666 or 0444 on Windows
};

struct FileCloser
{
    void operator()(std::FILE* file) const { static_cast<void>(std::fclose(file)); }
};
using StdioFile = std::unique_ptr<std::FILE, FileCloser>;

// An open file, closed when the object goes. Move-only.
class CFile
{
  public:
    CFile() = default;
    explicit CFile(NativeHandle handle) : m_handle(handle) {}
    ~CFile() { Close(); }
    CFile(CFile&& other) noexcept : m_handle(other.Release()) {}
    CFile& operator=(CFile&& other) noexcept;
    CFile(const CFile&)            = delete;
    CFile& operator=(const CFile&) = delete;

    [[nodiscard]] bool IsOpen() const { return m_handle != kInvalidHandle; }
    [[nodiscard]] NativeHandle Native() const { return m_handle; }
    // Gives up ownership; the object is closed afterwards.
    [[nodiscard]] NativeHandle Release() noexcept;
    // Closes, ignoring what close reports (use CloseChecked() after writing).
    void Close() noexcept;
    // Closes and reports a failure of the close itself (a delayed write error on NFS, say).
    Status CloseChecked();

    // Reads up to `size` bytes; 0 at the end of the file. Retries interrupted reads.
    Result<std::size_t> Read(void* buffer, std::size_t size);
    // Reads up to `size` bytes at `offset` (pread); fewer only at the end of the file. On POSIX the
    // file position stays; on Windows it moves past the bytes read, so do not mix it with Read().
    Result<std::size_t> ReadAt(void* buffer, std::size_t size, std::uint64_t offset);
    // Writes all `size` bytes or fails (a short write for lack of space is ErrorKind::NoSpace).
    Status WriteAll(const void* data, std::size_t size);
    Status WriteAll(std::string_view bytes) { return WriteAll(bytes.data(), bytes.size()); }
    // Flushes the file's data and metadata to the disk (fsync).
    Status Sync();
    Result<FileInfo> Info() const;
    // Sets the modification time (and the access time) to `seconds` since 1970-01-01 UTC.
    Status SetModifiedTime(std::int64_t seconds);

    // Turns the file into a stdio stream with `mode` ("rb", "w+b", ...). On success the stream owns
    // the file and this object is closed; on failure this object still owns it.
    Result<StdioFile> ToStdio(const char* mode);

  private:
    NativeHandle m_handle = kInvalidHandle;
};

// Facts about `path`, following symbolic links.
Result<FileInfo> PathInfo(const std::string& path);
// Facts about `path` itself: a symbolic link is reported as FileKind::SymbolicLink.
Result<FileInfo> LinkInfo(const std::string& path);

// `path` in the form the system's narrow calls take (the C library's open, libTovra's exports): on
// Windows the system code page, into which a UTF-8 path is converted (an error naming the path when
// it has a character the code page lacks); elsewhere the path as it is.
Result<std::string> SystemCodePagePath(const std::string& path);

// True when both names lead to the same existing file (links followed). False when either is
// missing or cannot be examined.
[[nodiscard]] bool IsSameFile(const std::string& a, const std::string& b);
[[nodiscard]] bool IsSameFile(const CFile& a, const CFile& b);
[[nodiscard]] bool IsSameFile(const CFile& a, const std::string& b);

struct OpenedFile
{
    CFile file;
    FileInfo info;
};

// Opens `path` for reading, only if it is a regular file (links followed). A FIFO, device, socket
// or folder is refused with ErrorKind::NotRegularFile and a reason that names it, without blocking:
// the open does not wait for a FIFO's writer. The file is in blocking mode when returned.
Result<OpenedFile> OpenRegularForReading(const std::string& path);

// Creates `path` as a new file for writing (and reading). Fails with ErrorKind::Exists if the name
// is taken by anything, a dangling symbolic link included; never follows a link. `permissions` is
// reduced by the umask.
Result<CFile> CreateExclusive(const std::string& path, std::uint32_t permissions = 0666);

// Removes the file `path` (a symbolic link itself, never its target). A missing file is success.
Status RemoveFile(const std::string& path);

// Gives the whole file `from` the name `to`, replacing a file of that name: its data reach the disk
// before it has the new name, so a crash never leaves an empty file there. A symbolic link at `to`
// is replaced itself, never its target.
Status MoveIntoPlace(const std::string& from, const std::string& to);

// The whole content of the regular file `path` (refusing FIFOs and the like as
// OpenRegularForReading does).
Result<std::string> ReadWholeFile(const std::string& path);

} // namespace tovra::fs
