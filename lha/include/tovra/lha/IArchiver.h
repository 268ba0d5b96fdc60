// The five archiver operations the program uses, in the place of an outside LHA library:
// run a command, open an archive, find the first member matching a wildcard, find the next, close.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tovra::lha {

// What one member of an archive is. The program relies on `name` only.
struct MemberInfo {
    std::string name;            // the stored name, in its stored case, without a folder part
    std::string method;          // "-lh5-" and so on
    std::uint64_t originalSize   = 0;
    std::uint64_t compressedSize = 0;
    std::int64_t mtime           = 0; // seconds since 1970-01-01 00:00 UTC
    std::uint16_t crc            = 0; // CRC-16 of the uncompressed data
    int headerLevel              = 0;
};

// What happened to one member during a command.
enum class MemberStatus {
    Done,           // extracted (CRC right) or packed
    SkippedUnsafe,  // extraction: a name that is empty, ".", ".." or would leave the folder
    SkippedNotFile, // extraction: a directory or symbolic-link entry
    CrcError,       // extraction: the data did not match its CRC; nothing was kept
    Failed,         // any other failure; see reason
};

struct MemberOutcome {
    std::string name;
    MemberStatus status = MemberStatus::Done;
    std::string reason; // empty for Done
};

struct CommandResult {
    int code = 0;                         // 0: every member done; nonzero: something failed
    std::string output;                   // a readable account, one line per event
    std::vector<MemberOutcome> members;   // per member, in archive or argument order
    std::string error;                    // why the command as a whole failed, empty otherwise
};

// Optional hooks for a long command: progress and a way to stop it cleanly.
struct CommandHooks {
    // Called now and then with the member being handled and the bytes done of it.
    std::function<void(const std::string& member, std::uint64_t done, std::uint64_t total)> onProgress;
    // Asked now and then; true stops the command, which then leaves no partial file behind.
    std::function<bool()> shouldStop;
};

struct ArchiveHandleTag;
using ArchiveHandle = ArchiveHandleTag*; // null means failure

class IArchiver {
  public:
    virtual ~IArchiver() = default;

    // Runs one command given as a list of arguments (never parsed back from a quoted text):
    //   {"e", switches..., archive, folder, patterns...}  extract members flat into folder
    //   {"m", switches..., archive, files...}              move files into the archive
    //   {"a", switches..., archive, files...}              add copies; the sources stay
    // Switches start with '-': -mc, -n1, -jse2 are accepted and change nothing; -lh0/-lh5/-lh6/-lh7
    // (also written -mlh5 etc.) choose the method for packing. A folder argument may end in a
    // separator. Switches are read only before the archive argument (and "--" ends them), so a
    // file named "-x" is a file. Returns after the command has been carried out.
    // code: 0 when everything succeeded (directory and symbolic-link entries that `e` leaves out
    // do not count as failures); 1 when a member failed or the archive is damaged; 2 when the
    // command as a whole could not run (bad arguments, an unreadable archive or folder).
    virtual CommandResult RunCommand(const std::vector<std::string>& args,
                                     const CommandHooks* hooks = nullptr) = 0;

    // Opens an archive for reading; null when it cannot be read (not there, not an LHA archive).
    virtual ArchiveHandle OpenArchive(const std::string& path) = 0;
    // Releases a handle from OpenArchive; null is ignored.
    virtual void CloseArchive(ArchiveHandle handle) = 0;
    // 0 when a member matches the pattern and info describes it; nonzero when none matches.
    // "*.*" matches every name, also one without a dot; otherwise '*' and '?' match ignoring
    // ASCII case.
    virtual int FindFirst(ArchiveHandle handle, const std::string& pattern, MemberInfo& info) = 0;
    // 0 when the next member matching the pattern of the last FindFirst was found; nonzero: no more
    // (also after a damaged header; LastError then tells why).
    virtual int FindNext(ArchiveHandle handle, MemberInfo& info) = 0;
    // Why the last operation on the handle failed (a damaged or truncated archive); empty when the
    // walk ended cleanly.
    virtual std::string LastError(ArchiveHandle handle) = 0;
};

// The archiver of this project: liblhasa for reading, our own encoder for writing.
std::unique_ptr<IArchiver> MakeArchiver();

// Closes a handle when it leaves scope.
class CArchiveCloser {
  public:
    CArchiveCloser(IArchiver& archiver, ArchiveHandle handle) : m_archiver(archiver), m_handle(handle) {}
    ~CArchiveCloser() { m_archiver.CloseArchive(m_handle); }
    CArchiveCloser(const CArchiveCloser&)            = delete;
    CArchiveCloser& operator=(const CArchiveCloser&) = delete;

  private:
    IArchiver& m_archiver;
    ArchiveHandle m_handle;
};

} // namespace tovra::lha
