// The archiver: typed extract, pack and list calls; the command form the job's command lines use
// (parsed into the same typed requests); and the open / find first / find next / close walk over
// an archive's members.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tovra/lha/MemberName.h"
#include "tovra/lha/Method.h"

namespace tovra::lha
{

// What one member of an archive is. The program relies on `name` only.
struct MemberInfo
{
    std::string name;   // the stored name, in its stored case, without a folder part
    std::string method; // "-lh5-" and so on
    std::uint64_t originalSize   = 0;
    std::uint64_t compressedSize = 0;
    std::int64_t mtime           = 0; // seconds since 1970-01-01 00:00 UTC
    std::uint16_t crc            = 0; // CRC-16 of the uncompressed data
    int headerLevel              = 0;
};

// What happened to one member during a command.
enum class MemberStatus
{
    Done,             // extracted (CRC right) or packed
    SkippedUnsafe,    // extraction: CheckMemberName refuses the name
    SkippedNotFile,   // extraction: a directory or symbolic-link entry (not counted as a failure)
    SkippedExists,    // extraction without overwrite: the folder already holds that name
    SkippedDuplicate, // extraction: an earlier member of the archive has the same name
    SkippedTooLarge,  // extraction: 4 GiB or more, which no archive of ours can hold again
    SkippedNoSpace,   // extraction: larger than the free space of the folder
    CrcError,         // extraction: the data did not match their CRC; nothing was kept
    Stopped,          // the command was stopped while this member was handled; nothing was kept
    Failed,           // any other failure; see reason
};

struct MemberOutcome
{
    std::string name;
    MemberStatus status = MemberStatus::Done;
    std::string reason; // empty for Done; a detail that does not repeat the status word
};

// Where an archive stops being readable: the members before it were handled, none after it.
struct ArchiveDamage
{
    std::uint64_t offset = 0; // the byte of the archive where the fault was found
    std::string reason;       // for example "damaged header at offset 1234 (first byte 0x5a)"
};

struct CommandResult
{
    int code = 0;                       // 0: every member done; 1: something failed; 2: not run
    std::string output;                 // a readable account, one line per event
    std::vector<MemberOutcome> members; // per member, in archive or argument order
    std::string error; // why the command as a whole failed (or stopped, or met damage), else empty
    std::optional<ArchiveDamage> damage; // extraction: the archive is damaged after its members
    bool stopped = false;                // shouldStop ended the command
    // The C library's error number (errno) of the system call behind `error`; 0 when none failed
    // or it is not known.
    int errorNumber = 0;
};

// Optional hooks for a long command: progress and a way to stop it cleanly.
struct CommandHooks
{
    // Called now and then with the member being handled and the bytes done of it.
    std::function<void(const std::string& member, std::uint64_t done, std::uint64_t total)>
        onProgress;
    // Asked now and then; true stops the command, which then leaves no partial file behind.
    std::function<bool()> shouldStop;
};

// Extract members flat into a folder, each under its member name.
struct ExtractRequest
{
    std::string archive;
    std::string folder;                // must exist; may end in a separator
    std::vector<std::string> patterns; // wildcards selecting members; empty: every member
    bool overwrite = false; // replace a file of a member's name in the folder (else skip it)
};

// Put files into an archive (made when it does not exist). A member of the same name as a file
// (ignoring ASCII case) is replaced in its place; the other members stay.
struct PackRequest
{
    std::string archive;
    std::vector<std::string> files; // paths; each becomes a member under its last component
    Method method  = Method::Lh5;
    bool moveFiles = false; // remove the files once the new archive is safely in place
    bool fast      = false; // the lazy parse: about twice as fast, a few per cent larger
    // Threads that compress a member side by side; 0: one per CPU this process may run on. The
    // archive is the same byte for byte whatever the number.
    unsigned threads = 0;
};

// The members of an archive, in archive order.
struct ListResult
{
    std::vector<MemberInfo> members;
    std::string error;                   // the archive cannot be read at all; members empty
    std::optional<ArchiveDamage> damage; // the archive is damaged after the members listed
};

// A command line parsed into its typed request (see ParseCommand).
struct ParsedCommand
{
    enum class Kind
    {
        Extract,
        Pack
    };
    Kind kind = Kind::Extract;
    ExtractRequest extract;
    PackRequest pack;
};

// Parses the command form:
//   {"e", switches..., archive, folder, patterns...}  extract members flat into folder, replacing
//                                                     files of the same name
//   {"m", switches..., archive, files...}              move files into the archive
//   {"a", switches..., archive, files...}              add copies; the files stay
// Switches start with '-': -mc, -n1, -jse2 are accepted and change nothing; -lh0/-lh5/-lh6/-lh7
// (also written -mlh5 etc.) choose the method for packing. Switches are read only before the
// archive argument (and "--" ends them), so a file named "-x" after the archive is a file.
// False with `reason` for an unknown command or switch or missing operands.
bool ParseCommand(const std::vector<std::string>& args, ParsedCommand& command,
                  std::string& reason);

struct ArchiveHandleTag;
using ArchiveHandle = ArchiveHandleTag*; // null means failure

class IArchiver
{
  public:
    virtual ~IArchiver() = default;

    // Extracts the selected members. A member is written under a temporary name and renamed to
    // its name only once its CRC is right; a member that cannot be written leaves no file. Before
    // a member is written its declared size is compared with 4 GiB and with the folder's free
    // space. Several members may be decoded at once; the hooks are then called by one thread at a
    // time, and progress reports of different members interleave. The archive must be a regular
    // file (a FIFO or device is refused without blocking). code: 0 when every selected member was
    // extracted (directory and link entries left out do not count); 1 when a member was not, or
    // the archive is damaged after its members (`damage`); 2 when nothing could be done (the
    // archive cannot be read, the folder cannot be opened).
    virtual CommandResult Extract(const ExtractRequest& request,
                                  const CommandHooks* hooks = nullptr) = 0;
    // Writes the new archive beside the old one and renames it into place (a symbolic link or
    // special file of the archive's name is refused, never followed); a failure leaves the old
    // archive (or none) and every file as they were. code: 0 done; 1 failed (nothing changed,
    // or a moved file could not be removed); 2 bad request.
    virtual CommandResult Pack(const PackRequest& request, const CommandHooks* hooks = nullptr) = 0;
    // The members of the archive.
    virtual ListResult List(const std::string& archive) = 0;

    // The command form: ParseCommand, then Extract or Pack. A command that cannot be parsed gives
    // code 2 and the reason in `error`.
    virtual CommandResult RunCommand(const std::vector<std::string>& args,
                                     const CommandHooks* hooks = nullptr);

    // Opens an archive for reading; null when it cannot be read (not there, not a regular file,
    // not an LHA archive).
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

// True for the statuses that make a command fail (all but Done and SkippedNotFile).
bool IsFailure(MemberStatus status);

// Closes a handle when it leaves scope.
class CArchiveCloser
{
  public:
    CArchiveCloser(IArchiver& archiver, ArchiveHandle handle)
        : m_archiver(archiver), m_handle(handle)
    {
    }
    ~CArchiveCloser() { m_archiver.CloseArchive(m_handle); }
    CArchiveCloser(const CArchiveCloser&)            = delete;
    CArchiveCloser& operator=(const CArchiveCloser&) = delete;

  private:
    IArchiver& m_archiver;
    ArchiveHandle m_handle;
};

} // namespace tovra::lha
