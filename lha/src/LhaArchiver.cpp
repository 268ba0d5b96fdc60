// The archiver: typed Extract, Pack and List, the command form parsed into them, and the
// open / find first / find next / close walk over an archive's members.
//
// Extraction never writes outside the destination folder: the folder is opened once and every
// file is created relative to it, under a fresh temporary name (O_EXCL, O_NOFOLLOW), and renamed
// to the member's name only once the member's CRC is right. Only names that CheckMemberName
// accepts are used; directory and symbolic-link entries are never created. A member is written
// only when its declared size is below 4 GiB and fits the folder's free space; the first of
// several members of one name is extracted, the later ones are reported. Without `overwrite` a
// file of a member's name in the folder is left alone (the rename refuses to replace it).
//
// Packing writes the whole new archive to a temporary file beside the old one (the members that
// stay are copied byte for byte, the named files are compressed), flushes it to disk and renames
// it over the old archive. Only after that are the sources of a move deleted, so a failure at any
// step leaves the old archive and every source as they were.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>

#include "tovra/lha/ArchiveReader.h"
#include "tovra/lha/ArchiveWriter.h"
#include "tovra/lha/IArchiver.h"

struct tovra::lha::ArchiveHandleTag
{
    ArchiveIndex index;
    std::string pattern = "*.*";
    std::size_t nNext   = 0;
    std::string lastError;
};

namespace tovra::lha
{
namespace
{

// Members of 4 GiB or more: our level-2 headers store 32-bit sizes, so such a member could not be
// packed again.
constexpr std::uint64_t kLargestMember = 0xFFFFFFFFull;

std::string ErrnoText()
{
    return std::strerror(errno);
}

// A name as it may be shown: control bytes (a terminal escape in a member name, say) become '?'.
std::string Printable(const std::string& name)
{
    std::string text = name;
    for (char& c : text)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
        {
            c = '?';
        }
    }
    return text;
}

class CFd
{
  public:
    explicit CFd(int fd = -1) : m_nFd(fd) {}
    ~CFd() { Reset(); }
    CFd(const CFd&)            = delete;
    CFd& operator=(const CFd&) = delete;
    [[nodiscard]] int Get() const { return m_nFd; }
    // Closes now; false (errno set) when close reported a failure.
    bool Close()
    {
        const int fd = m_nFd;
        m_nFd        = -1;
        return fd < 0 || ::close(fd) == 0;
    }
    void Reset(int fd = -1)
    {
        static_cast<void>(Close());
        m_nFd = fd;
    }
    // Gives the descriptor up without closing it.
    int Release()
    {
        const int fd = m_nFd;
        m_nFd        = -1;
        return fd;
    }

  private:
    int m_nFd;
};

struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

std::string RandomSuffix()
{
    static std::mt19937_64 generator{std::random_device{}()};
    char text[20];
    std::snprintf(text, sizeof text, "%012llx",
                  static_cast<unsigned long long>(generator() & 0xFFFFFFFFFFFFull));
    return text;
}

bool EqualsIgnoringCase(const std::string& a, const char* b)
{
    return SameMemberName(a, b);
}

bool StopRequested(const CommandHooks* hooks)
{
    return hooks != nullptr && hooks->shouldStop && hooks->shouldStop();
}

// ---- extraction ----------------------------------------------------------------------------

// Bytes the folder can still take, or UINT64_MAX when the file system does not say.
std::uint64_t FreeSpace(int dirFd)
{
    struct statvfs info
    {
    };
    if (::fstatvfs(dirFd, &info) != 0)
    {
        return UINT64_MAX;
    }
    return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
}

// Renames `from` to `to` in the folder; with `replace` false it refuses (EEXIST) to replace
// whatever is there.
int RenameInFolder(int dirFd, const char* from, const char* to, bool replace)
{
    if (replace)
    {
        return ::renameat(dirFd, from, dirFd, to);
    }
    if (::renameat2(dirFd, from, dirFd, to, RENAME_NOREPLACE) == 0)
    {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS)
    {
        return -1;
    }
    // A file system without RENAME_NOREPLACE: a hard link never replaces either.
    if (::linkat(dirFd, from, dirFd, to, 0) != 0)
    {
        return -1;
    }
    static_cast<void>(::unlinkat(dirFd, from, 0));
    return 0;
}

class CExtractor
{
  public:
    CExtractor(IByteSource& source, int dirFd, const CommandHooks* hooks, bool overwrite)
        : m_source(source), m_nDirFd(dirFd), m_pHooks(hooks), m_bOverwrite(overwrite)
    {
    }

    MemberStatus Extract(const MemberEntry& entry, std::string& reason)
    {
        std::string tempName;
        CFd out;
        for (int attempt = 0; attempt < 100 && out.Get() < 0; ++attempt)
        {
            tempName = ".tovra-" + RandomSuffix() + ".part";
            out.Reset(::openat(m_nDirFd, tempName.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
            if (out.Get() < 0 && errno != EEXIST)
            {
                reason = "cannot create a file in the folder: " + ErrnoText();
                return MemberStatus::Failed;
            }
        }
        if (out.Get() < 0)
        {
            reason = "cannot find a free temporary name in the folder";
            return MemberStatus::Failed;
        }
        const int fd        = out.Get();
        const DataSink sink = [fd](const std::uint8_t* data, std::size_t size, std::string& why) {
            while (size > 0)
            {
                const ssize_t written = ::write(fd, data, size);
                if (written < 0 && errno == EINTR)
                {
                    continue;
                }
                if (written <= 0)
                {
                    why = "cannot write: " + (written < 0 ? ErrnoText() : std::string("no space"));
                    return false;
                }
                data += written;
                size -= static_cast<std::size_t>(written);
            }
            return true;
        };
        std::function<bool()> shouldStop;
        std::function<void(std::uint64_t)> onProgress;
        if (m_pHooks != nullptr && m_pHooks->shouldStop)
        {
            shouldStop = m_pHooks->shouldStop;
        }
        if (m_pHooks != nullptr && m_pHooks->onProgress)
        {
            const std::string& name   = entry.info.name;
            const std::uint64_t total = entry.info.originalSize;
            onProgress                = [this, &name, total](std::uint64_t done) {
                m_pHooks->onProgress(name, done, total);
            };
        }
        MemberStatus status = DecodeMember(m_source, entry, sink, reason, shouldStop, onProgress);
        if (status == MemberStatus::Done)
        {
            const struct timespec times[2] = {
                {               0, UTIME_OMIT},
                {entry.info.mtime,          0}
            };
            static_cast<void>(::futimens(fd, times)); // the time is a courtesy, not a condition
            if (!out.Close())
            {
                reason = "cannot write: " + ErrnoText();
                status = MemberStatus::Failed;
            }
            else if (RenameInFolder(m_nDirFd, tempName.c_str(), entry.info.name.c_str(),
                                    m_bOverwrite) != 0)
            {
                if (errno == EEXIST)
                {
                    reason = "the folder already holds a file of this name";
                    status = MemberStatus::SkippedExists;
                }
                else
                {
                    reason = "cannot put the file in place: " + ErrnoText();
                    status = MemberStatus::Failed;
                }
            }
        }
        if (status != MemberStatus::Done)
        {
            out.Reset();
            ::unlinkat(m_nDirFd, tempName.c_str(), 0);
        }
        return status;
    }

  private:
    IByteSource& m_source;
    int m_nDirFd;
    const CommandHooks* m_pHooks;
    bool m_bOverwrite;
};

// Why `entry` is not extracted before any byte of it is written; Done when it may be.
MemberStatus CheckBeforeExtracting(const MemberEntry& entry, int dirFd, bool overwrite,
                                   const std::vector<const MemberEntry*>& earlier,
                                   std::string& reason)
{
    if (entry.kind == MemberKind::Directory)
    {
        reason = "directory entry; the extraction is flat";
        return MemberStatus::SkippedNotFile;
    }
    if (entry.kind == MemberKind::Symlink)
    {
        reason = "symbolic link; not created";
        return MemberStatus::SkippedNotFile;
    }
    if (const NameVerdict verdict = CheckMemberName(entry.info.name); !verdict)
    {
        reason = verdict.reason + " (stored as '" + Printable(entry.rawName) + "')";
        return MemberStatus::SkippedUnsafe;
    }
    for (const MemberEntry* other : earlier)
    {
        if (SameMemberName(other->info.name, entry.info.name))
        {
            reason = "an earlier member at offset " + std::to_string(other->offset) +
                     " has the same name";
            return MemberStatus::SkippedDuplicate;
        }
    }
    if (entry.info.originalSize > kLargestMember)
    {
        reason = "declares " + std::to_string(entry.info.originalSize) +
                 " bytes; members of 4 GiB or more are not extracted";
        return MemberStatus::SkippedTooLarge;
    }
    if (const std::uint64_t free = FreeSpace(dirFd); entry.info.originalSize > free)
    {
        reason = "declares " + std::to_string(entry.info.originalSize) + " bytes; the folder has " +
                 std::to_string(free) + " bytes free";
        return MemberStatus::SkippedNoSpace;
    }
    struct stat st
    {
    };
    if (!overwrite && ::fstatat(dirFd, entry.info.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
    {
        reason = "the folder already holds a file of this name";
        return MemberStatus::SkippedExists;
    }
    return MemberStatus::Done;
}

const char* OutcomeWord(MemberStatus status)
{
    switch (status)
    {
    case MemberStatus::Done:
        return "extracted ";
    case MemberStatus::CrcError:
        return "CRC error ";
    case MemberStatus::Stopped:
        return "stopped ";
    case MemberStatus::Failed:
        return "not extracted ";
    default:
        return "skipped ";
    }
}

CommandResult ExtractMembers(const ExtractRequest& request, const CommandHooks* hooks)
{
    CommandResult result;
    std::vector<std::string> patterns = request.patterns;
    if (patterns.empty())
    {
        patterns.emplace_back("*.*");
    }

    std::string reason;
    std::unique_ptr<IByteSource> source = OpenFileSource(request.archive, reason);
    if (!source)
    {
        result.error = reason;
        return result;
    }
    const ArchiveIndex index = WalkArchive(*source);
    if (index.members.empty() && !index.error.empty())
    {
        result.error = "cannot read " + request.archive + ": " + index.error;
        return result;
    }
    CFd dir(::open(request.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() < 0)
    {
        result.error = "cannot open the folder " + request.folder + ": " + ErrnoText();
        return result;
    }

    CExtractor extractor(*source, dir.Get(), hooks, request.overwrite);
    std::vector<const MemberEntry*> named; // the file members met so far with acceptable names
    bool bFailed = false;
    for (const MemberEntry& entry : index.members)
    {
        bool bSelected = false;
        for (const std::string& pattern : patterns)
        {
            bSelected = bSelected || MatchWildcard(pattern, entry.info.name);
        }
        if (!bSelected)
        {
            continue;
        }
        if (StopRequested(hooks))
        {
            result.stopped = true;
            break;
        }
        MemberOutcome outcome;
        outcome.name = entry.info.name;
        outcome.status =
            CheckBeforeExtracting(entry, dir.Get(), request.overwrite, named, outcome.reason);
        if (entry.kind == MemberKind::File && outcome.status != MemberStatus::SkippedUnsafe &&
            outcome.status != MemberStatus::SkippedDuplicate)
        {
            named.push_back(&entry);
        }
        if (outcome.status == MemberStatus::Done)
        {
            outcome.status = extractor.Extract(entry, outcome.reason);
        }
        if (outcome.status == MemberStatus::Stopped)
        {
            result.stopped = true;
        }
        bFailed = bFailed || IsFailure(outcome.status);
        result.output += OutcomeWord(outcome.status) + Printable(outcome.name) +
                         (outcome.reason.empty() ? std::string() : ": " + outcome.reason) + "\n";
        result.members.push_back(outcome);
        if (result.stopped)
        {
            break;
        }
    }
    if (result.stopped)
    {
        result.error = "stopped";
    }
    else if (!index.error.empty())
    {
        result.damage = ArchiveDamage{index.errorOffset, index.error};
        result.error  = request.archive + " is damaged: " + index.error;
    }
    result.code = (bFailed || !result.error.empty()) ? 1 : 0;
    return result;
}

// ---- packing -------------------------------------------------------------------------------

struct Source
{
    std::string path;
    std::string memberName;
    bool bPacked = false;
};

// The temporary archive beside the old one; removed unless Commit renamed it into place.
class CTempArchive
{
  public:
    CTempArchive()                               = default;
    CTempArchive(const CTempArchive&)            = delete;
    CTempArchive& operator=(const CTempArchive&) = delete;
    ~CTempArchive()
    {
        m_pFile.reset();
        if (!m_strPath.empty() && !m_bCommitted)
        {
            ::unlink(m_strPath.c_str());
        }
    }
    Status Create(const std::filesystem::path& archive)
    {
        std::filesystem::path folder = archive.parent_path();
        if (folder.empty())
        {
            folder = ".";
        }
        std::string name = (folder / ("." + archive.filename().string() + ".XXXXXX")).string();
        std::vector<char> buffer(name.begin(), name.end());
        buffer.push_back('\0');
        const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
        if (fd < 0)
        {
            return Status::Fail("cannot create a temporary file in " + folder.string() + ": " +
                                ErrnoText());
        }
        m_strPath = buffer.data();
        m_pFile.reset(::fdopen(fd, "w+b"));
        if (!m_pFile)
        {
            ::close(fd);
            return Status::Fail("cannot open the temporary file: " + ErrnoText());
        }
        return Status::Ok();
    }
    [[nodiscard]] std::FILE* File() const { return m_pFile.get(); }

    // Flushes to disk, gives the file `mode` and renames it to `archive`.
    Status Commit(const std::filesystem::path& archive, mode_t mode)
    {
        const int fd = ::fileno(m_pFile.get());
        if (std::fflush(m_pFile.get()) != 0 || ::fsync(fd) != 0)
        {
            return Status::Fail("cannot write the new archive to disk: " + ErrnoText());
        }
        static_cast<void>(::fchmod(fd, mode));
        std::FILE* file = m_pFile.release();
        if (std::fclose(file) != 0)
        {
            return Status::Fail("cannot write the new archive: " + ErrnoText());
        }
        if (std::rename(m_strPath.c_str(), archive.c_str()) != 0)
        {
            return Status::Fail("cannot put the new archive in place: " + ErrnoText());
        }
        m_bCommitted = true;
        // Make the rename itself durable before any source is deleted.
        std::filesystem::path folder = archive.parent_path();
        CFd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.Get() >= 0)
        {
            static_cast<void>(::fsync(dir.Get()));
        }
        return Status::Ok();
    }

  private:
    std::string m_strPath;
    FilePtr m_pFile;
    bool m_bCommitted = false;
};

Status CheckSources(const std::vector<std::string>& paths, const std::string& archive,
                    std::vector<Source>& sources)
{
    struct stat archiveStat
    {
    };
    const bool bArchiveExists = ::stat(archive.c_str(), &archiveStat) == 0;
    for (const std::string& path : paths)
    {
        struct stat st
        {
        };
        if (::stat(path.c_str(), &st) != 0)
        {
            return Status::Fail("cannot read " + Printable(path) + ": " + ErrnoText());
        }
        if (!S_ISREG(st.st_mode))
        {
            return Status::Fail(Printable(path) + " is not a regular file");
        }
        if (bArchiveExists && st.st_dev == archiveStat.st_dev && st.st_ino == archiveStat.st_ino)
        {
            return Status::Fail(Printable(path) + " is the archive itself");
        }
        Source source;
        source.path       = path;
        source.memberName = std::filesystem::path(path).filename().string();
        if (const NameVerdict verdict = CheckMemberName(source.memberName); !verdict)
        {
            return Status::Fail("no usable member name in '" + Printable(path) +
                                "': " + verdict.reason);
        }
        for (const Source& earlier : sources)
        {
            if (SameMemberName(earlier.memberName, source.memberName))
            {
                return Status::Fail("two files give the member name " +
                                    Printable(source.memberName));
            }
        }
        sources.push_back(source);
    }
    return Status::Ok();
}

mode_t NewFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

// Opens the existing archive as a regular file without blocking; null and `error` set when it is
// there but cannot be used, null and `error` empty when there is none.
FilePtr OpenOldArchive(const std::string& archive, mode_t& mode, std::string& error)
{
    CFd fd(::open(archive.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.Get() < 0)
    {
        if (errno != ENOENT)
        {
            error = "cannot read " + archive + ": " + ErrnoText();
        }
        return nullptr;
    }
    struct stat st
    {
    };
    if (::fstat(fd.Get(), &st) != 0)
    {
        error = "cannot read the status of " + archive + ": " + ErrnoText();
        return nullptr;
    }
    if (!S_ISREG(st.st_mode))
    {
        error = archive + " is not a regular file";
        return nullptr;
    }
    mode = static_cast<mode_t>(st.st_mode & 07777);
    FilePtr file(::fdopen(fd.Get(), "rb"));
    if (!file)
    {
        error = "cannot open " + archive + ": " + ErrnoText();
        return nullptr;
    }
    static_cast<void>(fd.Release());
    return file;
}

CommandResult PackFiles(const PackRequest& request, const CommandHooks* hooks)
{
    CommandResult result;
    if (request.archive.empty())
    {
        result.error = "no archive named";
        result.code  = 2;
        return result;
    }
    const std::filesystem::path archive = request.archive;
    std::vector<Source> sources;
    if (Status status = CheckSources(request.files, archive.string(), sources); !status)
    {
        result.error = status.reason();
        result.code  = 2;
        return result;
    }
    if (sources.empty())
    {
        result.output = "nothing to add; " + archive.string() + " left as it was\n";
        return result;
    }

    // The old archive, when there is one: its members stay unless a file of the same name
    // replaces them, in their place.
    mode_t mode = NewFileMode();
    std::string openError;
    FilePtr oldFile = OpenOldArchive(archive.string(), mode, openError);
    ArchiveIndex oldIndex;
    if (!openError.empty())
    {
        result.error = openError;
        result.code  = 2;
        return result;
    }
    if (oldFile)
    {
        std::string reason;
        std::unique_ptr<IByteSource> source = OpenFileSource(archive.string(), reason);
        if (!source)
        {
            result.error = reason;
            result.code  = 2;
            return result;
        }
        oldIndex = WalkArchive(*source);
        if (!oldIndex.error.empty())
        {
            result.error = "cannot update " + archive.string() + ": " + oldIndex.error +
                           "; the archive was left unchanged";
            result.code = 2;
            return result;
        }
    }

    CTempArchive temp;
    if (Status status = temp.Create(archive); !status)
    {
        result.error = status.reason();
        result.code  = 1;
        return result;
    }
    CArchiveWriter writer(temp.File(), request.method);
    std::function<bool()> shouldStop;
    if (hooks != nullptr && hooks->shouldStop)
    {
        shouldStop = hooks->shouldStop;
    }
    bool bStopped        = false;
    std::size_t nKept    = 0;
    const auto addSource = [&](Source& source) -> Status {
        if (StopRequested(hooks))
        {
            bStopped = true;
            return Status::Fail("stopped");
        }
        std::function<void(std::uint64_t, std::uint64_t)> onProgress;
        if (hooks != nullptr && hooks->onProgress)
        {
            onProgress = [&](std::uint64_t done, std::uint64_t total) {
                hooks->onProgress(source.memberName, done, total);
            };
        }
        Status status = writer.AddFile(source.memberName, source.path, shouldStop, onProgress);
        if (!status)
        {
            bStopped = StopRequested(hooks);
            return Status::Fail(Printable(source.memberName) + ": " + status.reason());
        }
        source.bPacked = true;
        return Status::Ok();
    };
    Status status = Status::Ok();
    for (const MemberEntry& entry : oldIndex.members)
    {
        // A file of the same name replaces the member in its place; further members of that
        // name (an archive may hold "A.TXT" and "a.txt") are replaced too, so they are dropped.
        Source* replacement = nullptr;
        for (Source& source : sources)
        {
            if (SameMemberName(source.memberName, entry.info.name))
            {
                replacement = &source;
            }
        }
        if (replacement != nullptr && replacement->bPacked)
        {
            continue;
        }
        status = replacement != nullptr
                     ? addSource(*replacement)
                     : writer.CopyRawMember(oldFile.get(), entry.offset, entry.TotalLength());
        nKept += replacement == nullptr ? 1 : 0;
        if (!status)
        {
            break;
        }
    }
    for (Source& source : sources)
    {
        if (status && !source.bPacked)
        {
            status = addSource(source);
        }
    }
    if (status)
    {
        status = writer.Finish();
    }
    if (status)
    {
        status = temp.Commit(archive, mode);
    }
    if (!status)
    {
        const std::string left = oldFile ? " was left unchanged" : " was not created";
        result.stopped         = bStopped;
        result.error           = bStopped ? "stopped; " + archive.string() + left
                                          : status.reason() + "; " + archive.string() + left;
        for (const Source& source : sources)
        {
            result.members.push_back({source.memberName,
                                      bStopped ? MemberStatus::Stopped : MemberStatus::Failed,
                                      "not packed: " + status.reason()});
        }
        result.code = 1;
        return result;
    }

    bool bFailed = false;
    for (const Source& source : sources)
    {
        MemberOutcome outcome{source.memberName, MemberStatus::Done, {}};
        if (request.moveFiles && ::unlink(source.path.c_str()) != 0)
        {
            outcome.status = MemberStatus::Failed;
            outcome.reason = "packed, but the file could not be removed: " + ErrnoText();
            bFailed        = true;
        }
        result.output += (request.moveFiles ? "moved " : "added ") + Printable(source.memberName) +
                         (outcome.reason.empty() ? std::string() : " (" + outcome.reason + ")") +
                         "\n";
        result.members.push_back(outcome);
    }
    result.output += std::to_string(nKept) + " member(s) kept, " + std::to_string(sources.size()) +
                     " file(s) packed with " + MethodId(request.method) + " into " +
                     archive.string() + "\n";
    result.code = bFailed ? 1 : 0;
    return result;
}

// A result whose command failed as a whole: code 2 unless set, the reason in the output.
void FinishResult(CommandResult& result)
{
    if (!result.error.empty())
    {
        if (result.code == 0)
        {
            result.code = 2;
        }
        result.output += "error: " + Printable(result.error) + "\n";
    }
}

// ---- the archiver --------------------------------------------------------------------------

class CLhaArchiver final : public IArchiver
{
  public:
    CommandResult Extract(const ExtractRequest& request, const CommandHooks* hooks) override
    {
        CommandResult result;
        try
        {
            result = ExtractMembers(request, hooks);
        }
        catch (const std::exception& e)
        {
            result.error = std::string("unexpected failure: ") + e.what();
        }
        FinishResult(result);
        return result;
    }

    CommandResult Pack(const PackRequest& request, const CommandHooks* hooks) override
    {
        CommandResult result;
        try
        {
            result = PackFiles(request, hooks);
        }
        catch (const std::exception& e)
        {
            result.error = std::string("unexpected failure: ") + e.what();
        }
        FinishResult(result);
        return result;
    }

    ListResult List(const std::string& archive) override
    {
        ListResult result;
        try
        {
            std::unique_ptr<IByteSource> source = OpenFileSource(archive, result.error);
            if (!source)
            {
                return result;
            }
            const ArchiveIndex index = WalkArchive(*source);
            if (index.members.empty() && !index.error.empty())
            {
                result.error = "cannot read " + archive + ": " + index.error;
                return result;
            }
            for (const MemberEntry& entry : index.members)
            {
                result.members.push_back(entry.info);
            }
            if (!index.error.empty())
            {
                result.damage = ArchiveDamage{index.errorOffset, index.error};
            }
        }
        catch (const std::exception& e)
        {
            result.members.clear();
            result.error = std::string("unexpected failure: ") + e.what();
        }
        return result;
    }

    ArchiveHandle OpenArchive(const std::string& path) override
    {
        try
        {
            std::string reason;
            std::unique_ptr<IByteSource> source = OpenFileSource(path, reason);
            if (!source)
            {
                return nullptr;
            }
            auto handle   = std::make_unique<ArchiveHandleTag>();
            handle->index = WalkArchive(*source);
            if (handle->index.members.empty() && !handle->index.error.empty())
            {
                return nullptr;
            }
            const ArchiveHandle key = handle.get();
            m_mapHandles.emplace(key, std::move(handle));
            return key;
        }
        catch (const std::exception&)
        {
            return nullptr;
        }
    }

    void CloseArchive(ArchiveHandle handle) override { m_mapHandles.erase(handle); }

    int FindFirst(ArchiveHandle handle, const std::string& pattern, MemberInfo& info) override
    {
        ArchiveHandleTag* open = Find(handle);
        if (open == nullptr)
        {
            return -1;
        }
        open->pattern = pattern;
        open->nNext   = 0;
        return FindNext(handle, info);
    }

    int FindNext(ArchiveHandle handle, MemberInfo& info) override
    {
        ArchiveHandleTag* open = Find(handle);
        if (open == nullptr)
        {
            return -1;
        }
        const std::vector<MemberEntry>& members = open->index.members;
        while (open->nNext < members.size())
        {
            const MemberEntry& entry = members[open->nNext++];
            if (MatchWildcard(open->pattern, entry.info.name))
            {
                info = entry.info;
                open->lastError.clear();
                return 0;
            }
        }
        open->lastError = open->index.error;
        return 1;
    }

    std::string LastError(ArchiveHandle handle) override
    {
        const ArchiveHandleTag* open = Find(handle);
        return open != nullptr ? open->lastError : "not an open archive";
    }

  private:
    ArchiveHandleTag* Find(ArchiveHandle handle)
    {
        const auto it = m_mapHandles.find(handle);
        return it != m_mapHandles.end() ? it->second.get() : nullptr;
    }

    std::map<ArchiveHandle, std::unique_ptr<ArchiveHandleTag>> m_mapHandles;
};

} // namespace

// Switches come before the first operand (the archive); after it, or after "--", every argument
// is an operand, so that a file named "-x" stays a file.
bool ParseCommand(const std::vector<std::string>& args, ParsedCommand& command, std::string& reason)
{
    if (args.empty())
    {
        reason = "no command given";
        return false;
    }
    const std::string& letter = args[0];
    if (letter.size() != 1 || std::strchr("eEmMaA", letter[0]) == nullptr)
    {
        reason = "unknown command '" + Printable(letter) + "' (expected e, m or a)";
        return false;
    }
    const char commandLetter = static_cast<char>(letter[0] | 0x20);
    struct MethodSwitch
    {
        const char* text;
        Method method;
    };
    static const MethodSwitch kMethodSwitches[] = {
        { "-lh0", Method::Lh0},
        { "-lh5", Method::Lh5},
        { "-lh6", Method::Lh6},
        { "-lh7", Method::Lh7},
        {"-mlh0", Method::Lh0},
        {"-mlh5", Method::Lh5},
        {"-mlh6", Method::Lh6},
        {"-mlh7", Method::Lh7},
    };
    Method method = Method::Lh5;
    std::vector<std::string> operands;
    bool bSwitches = true;
    for (std::size_t i = 1; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        if (bSwitches && arg == "--")
        {
            bSwitches = false;
            continue;
        }
        if (!bSwitches || arg.empty() || arg[0] != '-')
        {
            bSwitches = false;
            operands.push_back(arg);
            continue;
        }
        // Switches of the job's command lines that change nothing here.
        if (EqualsIgnoringCase(arg, "-mc") || EqualsIgnoringCase(arg, "-n1") ||
            EqualsIgnoringCase(arg, "-jse2"))
        {
            continue;
        }
        bool bKnown = false;
        for (const MethodSwitch& known : kMethodSwitches)
        {
            if (EqualsIgnoringCase(arg, known.text))
            {
                method = known.method;
                bKnown = true;
            }
        }
        if (!bKnown)
        {
            reason = "unknown switch '" + Printable(arg) + "'";
            return false;
        }
    }
    if (commandLetter == 'e')
    {
        if (operands.size() < 2)
        {
            reason = "e needs an archive and a folder";
            return false;
        }
        command.kind              = ParsedCommand::Kind::Extract;
        command.extract.archive   = operands[0];
        command.extract.folder    = operands[1];
        command.extract.patterns  = std::vector<std::string>(operands.begin() + 2, operands.end());
        command.extract.overwrite = true;
        return true;
    }
    if (operands.empty())
    {
        reason = std::string(1, commandLetter) + " needs an archive";
        return false;
    }
    command.kind           = ParsedCommand::Kind::Pack;
    command.pack.archive   = operands[0];
    command.pack.files     = std::vector<std::string>(operands.begin() + 1, operands.end());
    command.pack.method    = method;
    command.pack.moveFiles = commandLetter == 'm';
    return true;
}

CommandResult IArchiver::RunCommand(const std::vector<std::string>& args, const CommandHooks* hooks)
{
    ParsedCommand command;
    std::string reason;
    if (!ParseCommand(args, command, reason))
    {
        CommandResult result;
        result.error = reason;
        FinishResult(result);
        return result;
    }
    return command.kind == ParsedCommand::Kind::Extract ? Extract(command.extract, hooks)
                                                        : Pack(command.pack, hooks);
}

bool IsFailure(MemberStatus status)
{
    return status != MemberStatus::Done && status != MemberStatus::SkippedNotFile;
}

std::unique_ptr<IArchiver> MakeArchiver()
{
    return std::make_unique<CLhaArchiver>();
}

} // namespace tovra::lha
