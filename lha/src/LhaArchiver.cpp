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
// These checks run in archive order (the free space is counted down by each accepted member's
// size); the accepted members are then decoded by up to eight threads at once.
//
// Packing writes the whole new archive to a temporary file beside the old one (the members that
// stay are copied byte for byte, the named files are compressed), flushes it to disk and renames
// it over the old archive. Only after that are the sources of a move deleted, so a failure at any
// step leaves the old archive and every source as they were.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "tovra/fs/FileSystem.h"
#include "tovra/lha/ArchiveReader.h"
#include "tovra/lha/ArchiveWriter.h"
#include "tovra/lha/IArchiver.h"
#include "tovra/text/Ascii.h"
#include "tovra/text/Display.h"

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

// Members decoded at once, at most.
constexpr std::size_t kMaxExtractThreads = 8;

// A name as it may be shown: control bytes (a terminal escape in a member name, say) escaped.
std::string Printable(const std::string& name)
{
    return text::EscapeForDisplay(name);
}

bool StopRequested(const CommandHooks* hooks)
{
    return hooks != nullptr && hooks->shouldStop && hooks->shouldStop();
}

// ---- extraction ----------------------------------------------------------------------------

// The path of `name` in `folder` (which may end in a separator, or be empty for the current one).
std::string PathIn(const std::string& folder, const std::string& name)
{
    if (folder.empty())
    {
        return name;
    }
    const char last = folder.back();
    return (last == '/' || (kNativeNamePlatform == NamePlatform::Windows && last == '\\'))
               ? folder + name
               : folder + "/" + name;
}

class CExtractor
{
  public:
    CExtractor(IByteSource& source, std::string folder, const CommandHooks* hooks, bool overwrite)
        : m_source(source), m_strFolder(std::move(folder)), m_pHooks(hooks), m_bOverwrite(overwrite)
    {
    }

    MemberStatus Extract(const MemberEntry& entry, std::string& reason)
    {
        // The member is written under a temporary name beside its place and renamed to its name
        // once its CRC is right; without overwrite the rename refuses to replace anything.
        fs::AtomicFileOptions options;
        options.replace =
            m_bOverwrite ? fs::ReplacePolicy::ReplaceAnything : fs::ReplacePolicy::NoReplace;
        options.bSync = false; // an extraction is redone, not recovered, after a crash
        fs::Result<fs::CAtomicFile> file =
            fs::CAtomicFile::Create(PathIn(m_strFolder, entry.info.name), options);
        if (!file)
        {
            return Refused(file.status(), reason);
        }
        fs::CFile& out      = file->File();
        const DataSink sink = [&out](const std::uint8_t* data, std::size_t size, std::string& why) {
            const fs::Status written = out.WriteAll(data, size);
            if (!written)
            {
                why = written.reason();
            }
            return written.ok();
        };
        // Several members may be extracted at once: the caller's hooks hear one thread at a time.
        std::function<bool()> shouldStop;
        std::function<void(std::uint64_t)> onProgress;
        if (m_pHooks != nullptr && m_pHooks->shouldStop)
        {
            shouldStop = [this] {
                const std::lock_guard<std::mutex> lock(m_hookMutex);
                return m_pHooks->shouldStop();
            };
        }
        if (m_pHooks != nullptr && m_pHooks->onProgress)
        {
            const std::string& name   = entry.info.name;
            const std::uint64_t total = entry.info.originalSize;
            onProgress                = [this, &name, total](std::uint64_t done) {
                const std::lock_guard<std::mutex> lock(m_hookMutex);
                m_pHooks->onProgress(name, done, total);
            };
        }
        MemberStatus status = DecodeMember(m_source, entry, sink, reason, shouldStop, onProgress);
        if (status != MemberStatus::Done)
        {
            file->Discard();
            return status;
        }
        static_cast<void>(out.SetModifiedTime(entry.info.mtime)); // a courtesy, not a condition
        if (const fs::Status committed = file->Commit(); !committed)
        {
            return Refused(committed, reason);
        }
        return MemberStatus::Done;
    }

  private:
    static MemberStatus Refused(const fs::Status& status, std::string& reason)
    {
        if (status.kind() == fs::ErrorKind::Exists)
        {
            reason = "the folder already holds a file of this name";
            return MemberStatus::SkippedExists;
        }
        reason = status.reason();
        return MemberStatus::Failed;
    }

    IByteSource& m_source;
    std::string m_strFolder;
    const CommandHooks* m_pHooks;
    bool m_bOverwrite;
    std::mutex m_hookMutex;
};

// Why `entry` is not extracted before any byte of it is written; Done when it may be.
// `free` is what the folder can still take once the members accepted before are written.
MemberStatus CheckBeforeExtracting(const MemberEntry& entry, const std::string& folder,
                                   bool overwrite, const std::vector<const MemberEntry*>& earlier,
                                   std::uint64_t free, std::string& reason)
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
    if (entry.info.originalSize > free)
    {
        reason = "declares " + std::to_string(entry.info.originalSize) + " bytes; the folder has " +
                 std::to_string(free) + " bytes free";
        return MemberStatus::SkippedNoSpace;
    }
    if (!overwrite && fs::LinkInfo(PathIn(folder, entry.info.name)).ok())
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
    if (const fs::Result<fs::FileInfo> folder = fs::PathInfo(request.folder); !folder)
    {
        result.error = "cannot open the folder: " + folder.reason();
        return result;
    }
    else if (folder->kind != fs::FileKind::Folder)
    {
        result.error = "cannot open the folder " + Printable(request.folder) + ": not a folder";
        return result;
    }

    // First, in archive order, what may be extracted at all; the members that pass are then
    // decoded in parallel, each into its own temporary file.
    CExtractor extractor(*source, request.folder, hooks, request.overwrite);
    std::vector<std::optional<MemberOutcome>> outcomes;
    std::vector<std::pair<std::size_t, const MemberEntry*>> jobs; // outcome slot, member
    std::vector<const MemberEntry*> named; // the file members met so far with acceptable names
    const fs::Result<std::uint64_t> freeSpace = fs::FreeSpace(request.folder);
    std::uint64_t free = freeSpace ? *freeSpace : UINT64_MAX; // unknown: not a reason to refuse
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
        outcome.name   = entry.info.name;
        outcome.status = CheckBeforeExtracting(entry, request.folder, request.overwrite, named,
                                               free, outcome.reason);
        if (entry.kind == MemberKind::File && outcome.status != MemberStatus::SkippedUnsafe &&
            outcome.status != MemberStatus::SkippedDuplicate)
        {
            named.push_back(&entry);
        }
        if (outcome.status == MemberStatus::Done)
        {
            free -= std::min(free, entry.info.originalSize);
            jobs.emplace_back(outcomes.size(), &entry);
        }
        outcomes.emplace_back(std::move(outcome));
    }

    std::atomic<std::size_t> nNext{0};
    std::atomic<bool> bStopped{result.stopped};
    const auto work = [&] {
        for (std::size_t job = nNext++; job < jobs.size(); job = nNext++)
        {
            std::optional<MemberOutcome>& outcome = outcomes[jobs[job].first];
            if (bStopped)
            {
                outcome.reset(); // never started: not reported
                continue;
            }
            outcome->status = extractor.Extract(*jobs[job].second, outcome->reason);
            if (outcome->status == MemberStatus::Stopped)
            {
                bStopped = true;
            }
        }
    };
    const std::size_t nThreads = std::min<std::size_t>(
        {jobs.size(), std::max(1U, std::thread::hardware_concurrency()), kMaxExtractThreads});
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < nThreads; ++i)
    {
        threads.emplace_back(work);
    }
    work();
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    result.stopped = bStopped;

    bool bFailed = false;
    for (std::optional<MemberOutcome>& outcome : outcomes)
    {
        if (!outcome)
        {
            continue;
        }
        bFailed = bFailed || IsFailure(outcome->status);
        result.output += OutcomeWord(outcome->status) + Printable(outcome->name) +
                         (outcome->reason.empty() ? std::string() : ": " + outcome->reason) + "\n";
        result.members.push_back(std::move(*outcome));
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

Status CheckSources(const std::vector<std::string>& paths, const std::string& archive,
                    std::vector<Source>& sources)
{
    for (const std::string& path : paths)
    {
        const fs::Result<fs::FileInfo> info = fs::PathInfo(path);
        if (!info)
        {
            return Status::Fail(info.reason());
        }
        if (info->kind != fs::FileKind::Regular)
        {
            return Status::Fail(Printable(path) + " is not a regular file");
        }
        if (fs::IsSameFile(path, archive))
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
    // replaces them, in their place. It is opened without blocking and must be a regular file.
    fs::StdioFile oldFile;
    ArchiveIndex oldIndex;
    if (fs::Result<fs::OpenedFile> old = fs::OpenRegularForReading(archive.string()); old)
    {
        fs::Result<fs::StdioFile> stream = old->file.ToStdio("rb");
        if (!stream)
        {
            result.error = stream.reason();
            result.code  = 2;
            return result;
        }
        oldFile = std::move(*stream);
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
    else if (old.kind() != fs::ErrorKind::NotFound)
    {
        result.error = old.reason();
        result.code  = 2;
        return result;
    }

    // The new archive is written beside the old one, synced, and renamed over it (keeping its
    // permissions); a symbolic link or special file of the archive's name is refused.
    fs::Result<fs::CAtomicFile> temp = fs::CAtomicFile::Create(archive.string());
    if (!temp)
    {
        result.error = temp.reason();
        result.code  = 1;
        return result;
    }
    fs::Result<fs::StdioFile> tempStream = temp->File().ToStdio("w+b");
    if (!tempStream)
    {
        result.error = tempStream.reason();
        result.code  = 1;
        return result;
    }
    fs::StdioFile out = std::move(*tempStream);
    CArchiveWriter writer(out.get(), request.method);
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
    if (status && std::fclose(out.release()) != 0)
    {
        status = Status::Fail("cannot write the new archive: " + fs::ErrnoText(errno));
    }
    if (status)
    {
        if (const fs::Status committed = temp->Commit(); !committed)
        {
            status = Status::Fail(committed.reason());
        }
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
        if (request.moveFiles)
        {
            if (const fs::Status removed = fs::RemoveFile(source.path); !removed)
            {
                outcome.status = MemberStatus::Failed;
                outcome.reason = "packed, but the file could not be removed: " + removed.reason();
                bFailed        = true;
            }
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
        if (text::EqualsIgnoringCase(arg, "-mc") || text::EqualsIgnoringCase(arg, "-n1") ||
            text::EqualsIgnoringCase(arg, "-jse2"))
        {
            continue;
        }
        bool bKnown = false;
        for (const MethodSwitch& known : kMethodSwitches)
        {
            if (text::EqualsIgnoringCase(arg, known.text))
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
