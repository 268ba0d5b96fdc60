// The archiver operations: commands e (extract flat), m (move into an archive), a (add copies),
// and the open / find first / find next / close walk over an archive's members.
//
// Extraction never writes outside the destination folder: the folder is opened once and every
// file is created relative to it, under a fresh temporary name (O_EXCL, O_NOFOLLOW), and renamed
// to the member's name only once the member's CRC is right. Only the last component of a member
// name is used; names that are empty, ".", ".." or hold a NUL are skipped; directory and
// symbolic-link entries are never created.
//
// Packing writes the whole new archive to a temporary file beside the old one (the members that
// stay are copied byte for byte, the named files are compressed), flushes it to disk and renames
// it over the old archive. Only after that are the sources of `m` deleted, so a failure at any
// step leaves the old archive and every source as they were.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <set>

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

// ---- arguments -----------------------------------------------------------------------------

struct ParsedCommand
{
    char letter   = 0;
    Method method = Method::Lh5;
    std::vector<std::string> operands;
};

bool EqualsIgnoringCase(const std::string& a, const char* b)
{
    return SameMemberName(a, b);
}

// Switches come before the first operand (the archive); after it, or after "--", every argument
// is an operand, so that a file named "-x" stays a file.
Status ParseArguments(const std::vector<std::string>& args, ParsedCommand& command)
{
    if (args.empty())
    {
        return Status::Fail("no command given");
    }
    const std::string& letter = args[0];
    if (letter.size() != 1 || std::strchr("eEmMaA", letter[0]) == nullptr)
    {
        return Status::Fail("unknown command '" + Printable(letter) + "' (expected e, m or a)");
    }
    command.letter = static_cast<char>(letter[0] | 0x20);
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
            command.operands.push_back(arg);
            continue;
        }
        // Switches of the original command lines that change nothing here.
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
                command.method = known.method;
                bKnown         = true;
            }
        }
        if (!bKnown)
        {
            return Status::Fail("unknown switch '" + Printable(arg) + "'");
        }
    }
    return Status::Ok();
}

// ---- extraction ----------------------------------------------------------------------------

// Why `name` cannot be a file name in the folder, or empty when it can.
std::string UnsafeNameReason(const std::string& name)
{
    if (name.empty())
    {
        return "empty name";
    }
    if (name == "." || name == "..")
    {
        return "name '" + name + "' would leave the folder";
    }
    if (name.find('\0') != std::string::npos)
    {
        return "name holds a NUL byte";
    }
    if (name.find('/') != std::string::npos)
    {
        return "name holds a folder part";
    }
    return {};
}

class CExtractor
{
  public:
    CExtractor(IByteSource& source, int dirFd, const CommandHooks* hooks)
        : m_source(source), m_nDirFd(dirFd), m_pHooks(hooks)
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
            else if (::renameat(m_nDirFd, tempName.c_str(), m_nDirFd, entry.info.name.c_str()) != 0)
            {
                reason = "cannot put the file in place: " + ErrnoText();
                status = MemberStatus::Failed;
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
};

bool IsFailure(MemberStatus status)
{
    return status != MemberStatus::Done && status != MemberStatus::SkippedNotFile;
}

void RunExtract(const ParsedCommand& command, const CommandHooks* hooks, CommandResult& result)
{
    if (command.operands.size() < 2)
    {
        result.error = "e needs an archive and a folder";
        return;
    }
    const std::string& archive = command.operands[0];
    const std::string& folder  = command.operands[1];
    std::vector<std::string> patterns(command.operands.begin() + 2, command.operands.end());
    if (patterns.empty())
    {
        patterns.emplace_back("*.*");
    }

    std::string reason;
    std::unique_ptr<IByteSource> source = OpenFileSource(archive, reason);
    if (!source)
    {
        result.error = reason;
        return;
    }
    const ArchiveIndex index = WalkArchive(*source);
    if (index.members.empty() && !index.error.empty())
    {
        result.error = "cannot read " + archive + ": " + index.error;
        return;
    }
    CFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() < 0)
    {
        result.error = "cannot open the folder " + folder + ": " + ErrnoText();
        return;
    }

    CExtractor extractor(*source, dir.Get(), hooks);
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
        MemberOutcome outcome;
        outcome.name = entry.info.name;
        if (hooks != nullptr && hooks->shouldStop && hooks->shouldStop())
        {
            result.error = "stopped";
            break;
        }
        if (entry.kind == MemberKind::Directory)
        {
            outcome.status = MemberStatus::SkippedNotFile;
            outcome.reason = "directory entry; the extraction is flat";
        }
        else if (entry.kind == MemberKind::Symlink)
        {
            outcome.status = MemberStatus::SkippedNotFile;
            outcome.reason = "symbolic link; not created";
        }
        else if (const std::string why = UnsafeNameReason(entry.info.name); !why.empty())
        {
            outcome.status = MemberStatus::SkippedUnsafe;
            outcome.reason = why + " (stored as '" + Printable(entry.rawName) + "')";
        }
        else
        {
            outcome.status = extractor.Extract(entry, outcome.reason);
            if (outcome.reason == "stopped")
            {
                result.error = "stopped";
            }
        }
        bFailed = bFailed || IsFailure(outcome.status);
        result.output += (outcome.status == MemberStatus::Done ? "extracted " : "not extracted ") +
                         Printable(outcome.name) +
                         (outcome.reason.empty() ? std::string() : ": " + outcome.reason) + "\n";
        result.members.push_back(outcome);
        if (!result.error.empty())
        {
            break;
        }
    }
    if (result.error.empty() && !index.error.empty())
    {
        result.error = archive + " is damaged: " + index.error;
    }
    result.code = (bFailed || !result.error.empty()) ? 1 : 0;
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
        if (!UnsafeNameReason(source.memberName).empty())
        {
            return Status::Fail("no usable file name in '" + Printable(path) + "'");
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

void RunPack(const ParsedCommand& command, const CommandHooks* hooks, CommandResult& result)
{
    if (command.operands.empty())
    {
        result.error = std::string(1, command.letter) + " needs an archive";
        return;
    }
    const std::filesystem::path archive = command.operands[0];
    const std::vector<std::string> paths(command.operands.begin() + 1, command.operands.end());
    std::vector<Source> sources;
    if (Status status = CheckSources(paths, archive.string(), sources); !status)
    {
        result.error = status.reason();
        return;
    }
    if (sources.empty())
    {
        result.output = "nothing to add; " + archive.string() + " left as it was\n";
        return;
    }

    // The old archive, when there is one: its members stay unless a file of the same name
    // replaces them, in their place.
    FilePtr oldFile;
    ArchiveIndex oldIndex;
    mode_t mode = NewFileMode();
    struct stat archiveStat
    {
    };
    if (::stat(archive.c_str(), &archiveStat) == 0)
    {
        if (!S_ISREG(archiveStat.st_mode))
        {
            result.error = archive.string() + " is not a regular file";
            return;
        }
        mode = static_cast<mode_t>(archiveStat.st_mode & 07777);
        std::string reason;
        std::unique_ptr<IByteSource> source = OpenFileSource(archive.string(), reason);
        oldFile.reset(std::fopen(archive.c_str(), "rb"));
        if (!source || !oldFile)
        {
            result.error = source ? "cannot open " + archive.string() + ": " + ErrnoText() : reason;
            return;
        }
        oldIndex = WalkArchive(*source);
        if (!oldIndex.error.empty())
        {
            result.error = "cannot update " + archive.string() + ": " + oldIndex.error +
                           "; the archive was left unchanged";
            return;
        }
    }
    else if (errno != ENOENT)
    {
        result.error = "cannot read " + archive.string() + ": " + ErrnoText();
        return;
    }

    CTempArchive temp;
    if (Status status = temp.Create(archive); !status)
    {
        result.error = status.reason();
        return;
    }
    CArchiveWriter writer(temp.File(), command.method);
    std::function<bool()> shouldStop;
    if (hooks != nullptr && hooks->shouldStop)
    {
        shouldStop = hooks->shouldStop;
    }
    std::size_t nKept    = 0;
    const auto addSource = [&](Source& source) -> Status {
        if (shouldStop && shouldStop())
        {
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
            return Status::Fail(source.memberName + ": " + status.reason());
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
        result.error = status.reason() + "; " + archive.string() +
                       (oldFile ? " was left unchanged" : " was not created");
        for (const Source& source : sources)
        {
            result.members.push_back(
                {source.memberName, MemberStatus::Failed, "not packed: " + status.reason()});
        }
        result.code = 1;
        return;
    }

    bool bFailed = false;
    for (const Source& source : sources)
    {
        MemberOutcome outcome{source.memberName, MemberStatus::Done, {}};
        if (command.letter == 'm' && ::unlink(source.path.c_str()) != 0)
        {
            outcome.status = MemberStatus::Failed;
            outcome.reason = "packed, but the file could not be removed: " + ErrnoText();
            bFailed        = true;
        }
        result.output +=
            (command.letter == 'm' ? "moved " : "added ") + Printable(source.memberName) +
            (outcome.reason.empty() ? std::string() : " (" + outcome.reason + ")") + "\n";
        result.members.push_back(outcome);
    }
    result.output += std::to_string(nKept) + " member(s) kept, " + std::to_string(sources.size()) +
                     " file(s) packed with " + MethodId(command.method) + " into " +
                     archive.string() + "\n";
    result.code = bFailed ? 1 : 0;
}

// ---- the archiver --------------------------------------------------------------------------

class CLhaArchiver final : public IArchiver
{
  public:
    ~CLhaArchiver() override
    {
        for (ArchiveHandle handle : m_setHandles)
        {
            delete handle;
        }
    }

    CommandResult RunCommand(const std::vector<std::string>& args,
                             const CommandHooks* hooks) override
    {
        CommandResult result;
        try
        {
            ParsedCommand command;
            if (Status status = ParseArguments(args, command); !status)
            {
                result.error = status.reason();
            }
            else if (command.letter == 'e')
            {
                RunExtract(command, hooks, result);
            }
            else
            {
                RunPack(command, hooks, result);
            }
        }
        catch (const std::exception& e)
        {
            result.error = std::string("unexpected failure: ") + e.what();
        }
        if (!result.error.empty())
        {
            if (result.code == 0)
            {
                result.code = 2;
            }
            result.output += "error: " + Printable(result.error) + "\n";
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
            m_setHandles.insert(handle.get());
            return handle.release();
        }
        catch (const std::exception&)
        {
            return nullptr;
        }
    }

    void CloseArchive(ArchiveHandle handle) override
    {
        if (m_setHandles.erase(handle) != 0)
        {
            delete handle;
        }
    }

    int FindFirst(ArchiveHandle handle, const std::string& pattern, MemberInfo& info) override
    {
        if (m_setHandles.count(handle) == 0)
        {
            return -1;
        }
        handle->pattern = pattern;
        handle->nNext   = 0;
        return FindNext(handle, info);
    }

    int FindNext(ArchiveHandle handle, MemberInfo& info) override
    {
        if (m_setHandles.count(handle) == 0)
        {
            return -1;
        }
        const std::vector<MemberEntry>& members = handle->index.members;
        while (handle->nNext < members.size())
        {
            const MemberEntry& entry = members[handle->nNext++];
            if (MatchWildcard(handle->pattern, entry.info.name))
            {
                info = entry.info;
                handle->lastError.clear();
                return 0;
            }
        }
        handle->lastError = handle->index.error;
        return 1;
    }

    std::string LastError(ArchiveHandle handle) override
    {
        return m_setHandles.count(handle) != 0 ? handle->lastError : "not an open archive";
    }

  private:
    std::set<ArchiveHandle> m_setHandles;
};

} // namespace

std::unique_ptr<IArchiver> MakeArchiver()
{
    return std::make_unique<CLhaArchiver>();
}

} // namespace tovra::lha
