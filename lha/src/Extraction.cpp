// Extraction.
//
// Extraction never writes outside the destination folder: only names that CheckMemberName
// accepts are used (so a name is never a path), and directory and symbolic-link entries are never
// created. Each member is written under a temporary name beside its place (CAtomicFile) and
// renamed to its name only once its CRC is right; without `overwrite` the rename refuses to
// replace whatever is there. A member is written only when its declared size is below 4 GiB and
// fits the folder's free space; of several members of one name the first is extracted and the
// later ones are reported. These checks run in archive order (the free space is counted down by
// each accepted member's size); the accepted members are then decoded by up to eight threads,
// while the caller's hooks are called on the caller's thread only.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "ArchiverParts.h"
#include "tovra/fs/FileSystem.h"
#include "tovra/fs/Thread.h"
#include "tovra/lha/ArchiveReader.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace tovra::lha
{
namespace
{

// Members of 4 GiB or more: our level-2 headers store 32-bit sizes, so such a member could not be
// packed again.
constexpr std::uint64_t kLargestMember = 0xFFFFFFFFull;

// Members decoded at once, at most.
constexpr std::size_t kMaxExtractThreads = 8;

#if defined(_WIN32)
// A member name as the file layer takes it (UTF-8). Names are Shift-JIS (CP932) bytes; one that is
// valid UTF-8 already (ASCII, or written by a UTF-8 archiver) stays as it is. The conversion keeps
// a second byte 0x5C inside its character, so no later split takes it for a separator.
std::string Utf8OfMemberName(const std::string& name)
{
    const int size = static_cast<int>(name.size());
    if (size == 0 ||
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), size, nullptr, 0) > 0)
    {
        return name;
    }
    const int nWide =
        ::MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, name.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(nWide > 0 ? nWide : 0), L'\0');
    if (nWide <= 0 || ::MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, name.data(), size,
                                            wide.data(), nWide) <= 0)
    {
        return name;
    }
    const int nUtf8 =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), nWide, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(nUtf8 > 0 ? nUtf8 : 0), '\0');
    if (nUtf8 <= 0 || ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), nWide, utf8.data(), nUtf8,
                                            nullptr, nullptr) <= 0)
    {
        return name;
    }
    return utf8;
}
#endif

// The path of `name` in `folder` (which may end in a separator, or be empty for the current one).
std::string PathIn(const std::string& folder, const std::string& memberName)
{
    const std::string name = FileNameOfMember(memberName);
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
    CExtractor(IByteSource& source, std::string folder, bool overwrite)
        : m_source(source), m_strFolder(std::move(folder)), m_bOverwrite(overwrite)
    {
    }

    // Safe to call from several threads at once; shouldStop and onProgress (either may be unset)
    // are called on the calling thread.
    MemberStatus Extract(const MemberEntry& entry, std::string& reason,
                         const std::function<bool()>& shouldStop,
                         const std::function<void(std::uint64_t done)>& onProgress) const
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
    bool m_bOverwrite;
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

// An accepted member: the slot of its outcome, and its entry.
using ExtractJob = std::pair<std::size_t, const MemberEntry*>;
using Outcomes   = std::vector<std::optional<MemberOutcome>>;

// Decodes the members one after the other on this thread, the caller's hooks called directly.
// Once a stop was asked for, no progress is reported and no further member is started (it is
// left out of the outcomes). Returns whether the stop cut the extraction short.
bool ExtractInTurn(const CExtractor& extractor, const std::vector<ExtractJob>& jobs,
                   Outcomes& outcomes, const CommandHooks* hooks)
{
    bool bStopAsked = false;
    bool bStopped   = false;
    std::function<bool()> shouldStop;
    if (hooks != nullptr && hooks->shouldStop)
    {
        shouldStop = [hooks, &bStopAsked] {
            bStopAsked = bStopAsked || hooks->shouldStop();
            return bStopAsked;
        };
    }
    for (const ExtractJob& job : jobs)
    {
        std::optional<MemberOutcome>& outcome = outcomes[job.first];
        if (bStopAsked)
        {
            outcome.reset(); // never started: not reported
            bStopped = true;
            continue;
        }
        std::function<void(std::uint64_t)> onProgress;
        if (hooks != nullptr && hooks->onProgress)
        {
            const MemberInfo& info = job.second->info;
            onProgress             = [hooks, &info, &bStopAsked](std::uint64_t done) {
                if (!bStopAsked)
                {
                    hooks->onProgress(info.name, done, info.originalSize);
                }
            };
        }
        outcome->status = extractor.Extract(*job.second, outcome->reason, shouldStop, onProgress);
        bStopped        = bStopped || outcome->status == MemberStatus::Stopped;
    }
    return bStopped;
}

// What a worker publishes of one member for the thread that reports it.
struct JobProgress
{
    static constexpr std::uint64_t kNothingYet = UINT64_MAX;
    std::atomic<std::uint64_t> nDone{kNothingYet}; // bytes decoded, once the first are
    std::atomic<bool> bFinished{false};            // nDone is final (or the member never ran)
};

// How long the calling thread waits, at most, between two rounds of progress and stop checks.
constexpr std::chrono::milliseconds kReportInterval{25};

// Decodes the members on `threads` threads. The caller's hooks are called on this thread only
// (they may drive a user interface): the workers publish how far each member has come and watch
// a stop flag, while this thread wakes whenever there is news (at least every kReportInterval),
// reports the first member in archive order that is not yet done, and asks shouldStop. So the
// member on show advances through the archive; its worker waits until each count it publishes
// was reported, so it is shown piece by piece, as it would be alone, while the other workers run
// ahead. Without hooks this thread simply decodes alongside the workers. Returns whether a stop
// cut the extraction short.
bool ExtractInParallel(const CExtractor& extractor, const std::vector<ExtractJob>& jobs,
                       Outcomes& outcomes, const CommandHooks* hooks, std::size_t threads)
{
    const bool bHooks = hooks != nullptr && (hooks->onProgress || hooks->shouldStop);
    const bool bShow  = hooks != nullptr && hooks->onProgress;
    std::vector<JobProgress> progress(jobs.size());
    std::atomic<std::size_t> nNext{0};
    std::atomic<bool> bStop{false};    // set by this thread: the workers end their members
    std::atomic<bool> bStopped{false}; // some member was stopped or never started
    // Guarded by `mutex`: news for this thread (`wake`), the workers still running, the member
    // on show and the count of it last reported (`reported` wakes its worker).
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable reported;
    bool bNews                = false;
    std::size_t nWorking      = 0;
    std::size_t nOnShow       = 0;
    std::uint64_t nShownCount = 0;

    const auto tell = [&] {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            bNews = true;
        }
        wake.notify_one();
    };
    const std::function<bool()> shouldStop = [&bStop] {
        return bStop.load(std::memory_order_relaxed);
    };
    const auto work = [&] {
        for (std::size_t job = nNext++; job < jobs.size(); job = nNext++)
        {
            std::optional<MemberOutcome>& outcome = outcomes[jobs[job].first];
            JobProgress& published                = progress[job];
            if (bStop)
            {
                outcome.reset(); // never started: not reported
                bStopped = true;
            }
            else
            {
                std::function<void(std::uint64_t)> onProgress;
                if (bShow)
                {
                    onProgress = [&, job](std::uint64_t done) {
                        published.nDone.store(done, std::memory_order_release);
                        std::unique_lock<std::mutex> lock(mutex);
                        bNews = true;
                        wake.notify_one();
                        reported.wait(
                            lock, [&] { return bStop || nOnShow != job || nShownCount >= done; });
                    };
                }
                outcome->status =
                    extractor.Extract(*jobs[job].second, outcome->reason, shouldStop, onProgress);
                if (outcome->status == MemberStatus::Stopped)
                {
                    bStopped = true;
                }
            }
            published.bFinished.store(true, std::memory_order_release);
            if (bHooks)
            {
                tell();
            }
        }
        if (bHooks)
        {
            {
                const std::lock_guard<std::mutex> lock(mutex);
                --nWorking;
            }
            tell();
        }
    };

    std::vector<std::thread> workers;
    const std::size_t nWorkers = bHooks ? threads : threads - 1;
    nWorking                   = nWorkers; // before any worker runs: no lock needed yet
    std::size_t nStarted       = 0;
    while (nStarted < nWorkers && fs::StartThread(workers, work))
    {
        ++nStarted;
    }
    if (nStarted < nWorkers && bHooks)
    {
        if (nStarted == 0)
        {
            // The system gave no thread: this one decodes them all, reporting as it goes.
            return ExtractInTurn(extractor, jobs, outcomes, hooks);
        }
        const std::lock_guard<std::mutex> lock(mutex); // the workers started count down already
        nWorking -= nWorkers - nStarted;
    }
    if (!bHooks)
    {
        work();
    }
    else
    {
        std::size_t nShown        = 0; // the member reported now; those before are done
        std::uint64_t nShownDone  = JobProgress::kNothingYet;
        const auto reportProgress = [&] {
            for (; nShown < jobs.size(); ++nShown, nShownDone = JobProgress::kNothingYet)
            {
                // Finished first: once it is, the count read after it is the final one.
                const bool bFinished = progress[nShown].bFinished.load(std::memory_order_acquire);
                const std::uint64_t done = progress[nShown].nDone.load(std::memory_order_acquire);
                if (bShow && done != JobProgress::kNothingYet && done != nShownDone)
                {
                    const MemberInfo& info = jobs[nShown].second->info;
                    hooks->onProgress(info.name, done, info.originalSize);
                    nShownDone = done;
                }
                if (!bFinished)
                {
                    return;
                }
            }
        };
        bool bStopAsked = false;
        std::unique_lock<std::mutex> lock(mutex);
        while (nWorking != 0)
        {
            wake.wait_for(lock, kReportInterval, [&] { return bNews; });
            bNews = false;
            if (bStopAsked || nWorking == 0)
            {
                continue;
            }
            lock.unlock();
            reportProgress();
            lock.lock();
            nOnShow     = nShown;
            nShownCount = nShownDone == JobProgress::kNothingYet ? 0 : nShownDone;
            lock.unlock();
            reported.notify_all();
            bStopAsked = hooks->shouldStop && hooks->shouldStop();
            lock.lock();
            if (bStopAsked)
            {
                bStop = true;
                reported.notify_all();
            }
        }
        lock.unlock();
        if (!bStopAsked)
        {
            reportProgress(); // the members done since the last round
        }
    }
    for (std::thread& worker : workers)
    {
        worker.join();
    }
    return bStopped;
}

} // namespace

std::string FileNameOfMember(const std::string& name)
{
#if defined(_WIN32)
    return Utf8OfMemberName(name);
#else
    return name;
#endif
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
    const CExtractor extractor(*source, request.folder, request.overwrite);
    Outcomes outcomes;
    std::vector<ExtractJob> jobs;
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

    // A thread more for every MiB to decode: for small members a thread costs more than it saves.
    std::uint64_t nBytes = 0;
    for (const ExtractJob& job : jobs)
    {
        nBytes += job.second->info.originalSize;
    }
    const std::size_t nThreads =
        std::min<std::size_t>({jobs.size(), std::max(1U, std::thread::hardware_concurrency()),
                               kMaxExtractThreads, static_cast<std::size_t>(1 + (nBytes >> 20))});
    if (result.stopped)
    {
        for (const ExtractJob& job : jobs)
        {
            outcomes[job.first].reset(); // never started: not reported
        }
    }
    else if (nThreads <= 1)
    {
        result.stopped = ExtractInTurn(extractor, jobs, outcomes, hooks);
    }
    else
    {
        result.stopped = ExtractInParallel(extractor, jobs, outcomes, hooks, nThreads);
    }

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

} // namespace tovra::lha
