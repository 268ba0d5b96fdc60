// One archive of the conversion job, phase by phase.
#include "ArchiveJob.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "ScopeExit.h"
#include "tovra/core/ArchiveList.h"
#include "tovra/core/ConversionJob.h"
#include "tovra/core/OutputNames.h"
#include "tovra/core/Paths.h"
#include "tovra/filetypes/FileTypes.h"
#include "tovra/fs/File.h"
#include "tovra/fs/Thread.h"
#include "tovra/text/Ascii.h"

namespace tovra::core
{

namespace
{

// Why the library refused a member: what its result says, or, when it said only 0, what the
// file-type table tells from the name.
MemberFailure Refusal(const ConversionResult& result, const std::string& strName, int nDirection)
{
    if (result.problem == ConversionProblem::NoFileType)
        return MemberFailure::NotKnownType;
    if (result.problem == ConversionProblem::NoConverter)
        return MemberFailure::NoConversion;
    if (result.problem != ConversionProblem::Unknown && result.problem != ConversionProblem::None)
        return MemberFailure::ConversionFailed;
    const Direction direction = nDirection != 0 ? Direction::ToQx3 : Direction::ToQx2;
    const int nFileType       = FindFileType(InputFormatOf(direction), strName.c_str());
    if (nFileType == kNoFileType)
        return MemberFailure::NotKnownType;
    return HasConversion(nFileType, direction) ? MemberFailure::ConversionFailed
                                               : MemberFailure::NoConversion;
}

// What the extraction did with one member: the first outcome of that name not used yet.
const lha::MemberOutcome* TakeOutcome(const std::vector<lha::MemberOutcome>& outcomes,
                                      std::vector<bool>& used, const std::string& name)
{
    for (std::size_t k = 0; k < outcomes.size(); ++k)
    {
        if (!used[k] && outcomes[k].name == name)
        {
            used[k] = true;
            return &outcomes[k];
        }
    }
    return nullptr;
}

std::string CommandError(const lha::CommandResult& result)
{
    if (!result.error.empty())
        return result.error;
    for (const lha::MemberOutcome& member : result.members)
    {
        if (member.status != lha::MemberStatus::Done)
            return member.name + ": " + member.reason;
    }
    return result.code != 0 ? "the archiver reported failure " + std::to_string(result.code)
                            : std::string();
}

// One archive of the job, from the lock on its output archive to its pack.
class CArchiveJob
{
  public:
    CArchiveJob(JobContext& job, lha::IArchiver& archiver, std::size_t nIndex, ArchiveReport& item)
        : m_job(job), m_host(job.host), m_archiver(archiver), m_nIndex(nIndex), m_item(item)
    {
        m_hooks.shouldStop = [this] { return m_host.ShouldStop(); };
        m_hooks.onProgress = [this](const std::string& member, std::uint64_t done,
                                    std::uint64_t total) {
            m_job.Tell([&](IProgressView& view) {
                if (member != m_strPhaseMember)
                {
                    m_strPhaseMember = member;
                    view.ShowPhase(m_phase, member);
                }
                view.SetPhaseBytes(done, total);
            });
        };
    }

    Next Run()
    {
        if (!Prepare())
            return Next::GoOn;
        if (!Extract())
            return Stop(JobPhase::Extracting);
        if (!ListMembers())
            return m_item.outcome == ArchiveOutcome::EndedJob ? Next::EndJob : Next::GoOn;
        PlanMembers();
        if (!Convert())
            return Stop(JobPhase::Converting);
        if (m_job.bPack)
        {
            if (!Pack())
                return Stop(JobPhase::Packing);
        }
        else
        {
            Place();
        }
        m_item.outcome = ArchiveOutcome::Converted;
        return Next::GoOn;
    }

  private:
    // The lock on the output archive and the two private folders: one beside the archive for
    // its members, one in the output folder for the conversions.
    bool Prepare()
    {
        FileFailure failure;
        if (m_job.bPack)
        {
            m_item.packArchive = MakeOutputArchiveName(m_job.outputFolder, m_item.archivePath);
            if (!m_host.LockOutputArchive(m_item.packArchive, failure))
                return Skip(ArchiveProblem::OutputArchiveBusy, failure);
            m_unlock = CScopeExit(
                [this, archive = m_item.packArchive] { m_host.UnlockOutputArchive(archive); });
        }
        m_strStaging = m_host.MakePrivateFolder(m_job.outputFolder, false, failure);
        if (m_strStaging.empty())
            return Skip(ArchiveProblem::NoPrivateFolder, failure);
        m_removeStaging =
            CScopeExit([this, folder = m_strStaging] { m_host.RemovePrivateFolder(folder); });
        m_strMembers = m_host.MakePrivateFolder(GetFolderOfPath(m_item.archivePath), true, failure);
        if (m_strMembers.empty())
            return Skip(ArchiveProblem::NoPrivateFolder, failure);
        m_removeMembers =
            CScopeExit([this, folder = m_strMembers] { m_host.RemovePrivateFolder(folder); });
        return true;
    }

    bool Skip(ArchiveProblem problem, const FileFailure& failure = {})
    {
        m_item.outcome = ArchiveOutcome::Skipped;
        m_item.problem = problem;
        m_item.file    = failure;
        return false;
    }

    Next Stop(JobPhase phase)
    {
        m_item.outcome   = ArchiveOutcome::Stopped;
        m_item.stoppedIn = phase;
        return Next::Stopped;
    }

    // The members into their private folder, and the names the archive reports.
    bool Extract()
    {
        m_phase = JobPhase::Extracting;
        m_job.Tell([&](IProgressView& view) { view.ShowPhase(JobPhase::Extracting, {}); });
        m_extraction = ExtractArchive(m_archiver, m_item.archivePath, m_strMembers, &m_hooks);
        ListArchiveMembers(m_item.archivePath, m_members, m_archiver);
        return !m_host.ShouldStop();
    }

    // The direction, and what the archive cannot give: no member, damage. False when the
    // archive goes no further.
    bool ListMembers()
    {
        if (m_members.empty())
        {
            m_item.detail = m_extraction.error;
            // A walk that found no member: an archive without members, or no archive at all.
            const bool bEmpty = m_extraction.error.empty() && m_extraction.code == 0;
            Skip(bEmpty ? ArchiveProblem::NoMember : ArchiveProblem::NotReadable);
            return false;
        }
        m_item.direction = DirectionFromName(m_members[0]);
        if (m_item.direction < 0)
        {
            m_item.outcome     = ArchiveOutcome::EndedJob;
            m_item.firstMember = m_members[0];
            return false;
        }
        ClaimOutputFiles(m_job, m_nIndex, m_members);
        if (m_extraction.damage)
        {
            // The members before the fault were extracted; nothing after it.
            m_item.damaged           = true;
            m_item.damageOffsetKnown = true;
            m_item.damageOffset      = m_extraction.damage->offset;
            m_item.damageDetail      = m_extraction.damage->reason;
        }
        return true;
    }

    // Which members go into the run: those the archiver extracted; every other one is reported
    // with the archiver's verdict.
    void PlanMembers()
    {
        std::vector<bool> used(m_extraction.members.size(), false);
        m_item.members.resize(m_members.size());
        m_runIndex.assign(m_members.size(), SIZE_MAX);
        for (std::size_t j = 0; j < m_members.size(); ++j)
        {
            MemberReport& member         = m_item.members[j];
            member.name                  = m_members[j];
            const std::string outputName = MakeOutputName(m_members[j], m_item.direction);
            member.outputPath            = m_job.outputFolder + "/" + outputName;
            const lha::MemberOutcome* outcome =
                TakeOutcome(m_extraction.members, used, m_members[j]);
            if (outcome == nullptr)
            {
                member.failure = MemberFailure::NotExtracted;
                continue;
            }
            member.detail = outcome->reason;
            switch (outcome->status)
            {
            case lha::MemberStatus::Done:
                break;
            case lha::MemberStatus::SkippedUnsafe:
                member.failure = MemberFailure::UnsafeName;
                continue;
            case lha::MemberStatus::CrcError:
                member.failure = MemberFailure::CrcError;
                continue;
            default:
                member.failure = MemberFailure::NotExtracted;
                continue;
            }
            m_runIndex[j] = m_inputs.size();
            m_inputs.push_back(m_strMembers + "/" + m_members[j]);
            m_staged.push_back(m_strStaging + "/" + outputName);
        }
    }

    // The conversions into the staging folder. False when the user stopped them.
    bool Convert()
    {
        m_phase = JobPhase::Converting;
        m_job.Tell([&](IProgressView& view) { view.ShowPhase(JobPhase::Converting, {}); });
        std::vector<ConversionResult> results(m_inputs.size());
        bool bStopped = false;
        if (m_job.bBatch)
        {
            bStopped = ConvertSideBySide(results);
        }
        else
        {
            // The run's window lives for this archive's run only.
            CProgressRun run(m_job.converter);
            run.m_strArchivePath = m_item.archivePath;
            run.m_arrInputPaths  = m_inputs;
            run.m_arrOutputPaths = m_staged;
            run.m_nDirection     = m_item.direction;
            run.SetStopRequest([this] { return m_host.ShouldStop(); });
            m_host.RunProgressDialog(run);
            bStopped = run.WasStopped();
            for (std::size_t k = 0; k < results.size() && k < run.Results().size(); ++k)
            {
                results[k].nResult  = run.Results()[k];
                results[k].bStopped = run.Results()[k] < 0;
            }
        }
        DeleteFiles(m_host, m_inputs);

        for (std::size_t j = 0; j < m_members.size(); ++j)
        {
            if (m_runIndex[j] == SIZE_MAX)
                continue;
            MemberReport& member           = m_item.members[j];
            const ConversionResult& result = results[m_runIndex[j]];
            if (result.bStopped || result.nResult < 0)
            {
                member.failure = MemberFailure::Stopped;
            }
            else if (result.nResult != 0)
            {
                member.converted = true;
            }
            else
            {
                member.failure    = Refusal(result, member.name, m_item.direction);
                member.conversion = result.problem;
                member.nErrno     = result.nErrno;
            }
        }
        if (bStopped || m_host.ShouldStop())
        {
            // Nothing of a stopped archive reaches the output folder.
            for (MemberReport& member : m_item.members)
            {
                if (member.converted)
                {
                    member.converted = false;
                    member.failure   = MemberFailure::Stopped;
                }
            }
            return false;
        }
        return true;
    }

    // The conversions of the archive through the converter's own call, on up to nThreads
    // threads, this one among them; with one thread the job progress view hears each file and
    // line. True when a stop was seen.
    bool ConvertSideBySide(std::vector<ConversionResult>& results)
    {
        std::atomic<std::size_t> next{0};
        std::atomic<bool> stopped{false};
        const auto shouldStop = [this, &stopped] {
            if (m_host.ShouldStop())
                stopped = true;
            return stopped.load();
        };
        const std::size_t nThreads =
            m_job.bParallel ? std::min<std::size_t>(m_job.nThreads, m_inputs.size()) : 1;
        const bool bShow = nThreads <= 1 && !m_job.bParallel;
        const auto work  = [&] {
            for (std::size_t k = next++; k < m_inputs.size(); k = next++)
            {
                if (shouldStop())
                {
                    results[k].bStopped = true;
                    continue;
                }
                LineReport onLine;
                int nLinePercent = -1;
                if (bShow)
                {
                    m_job.Tell([&](IProgressView& view) {
                        view.ShowFile(m_inputs[k]);
                        view.SetFilePercent(Percent(k + 1, m_inputs.size()));
                    });
                    onLine = [&](std::uint64_t nLine, std::uint64_t nEstimate) {
                        const int nPercent = Percent(nLine, nEstimate);
                        if (nPercent != nLinePercent)
                        {
                            nLinePercent = nPercent;
                            m_job.Tell([&](IProgressView& view) { view.SetLinePercent(nPercent); });
                        }
                    };
                }
                results[k] = m_job.converter.ConvertFile(m_item.direction, m_inputs[k], m_staged[k],
                                                          shouldStop, onLine);
            }
        };
        std::vector<std::thread> helpers;
        // Fewer helpers when the system refuses threads: this thread converts what they leave.
        for (std::size_t t = 1; t < nThreads && fs::StartThread(helpers, work); ++t)
        {
        }
        work();
        for (std::thread& helper : helpers)
            helper.join();
        return stopped.load();
    }

    // nPart of nWhole in percent as the progress dialog computes it: truncated, 0 for no whole.
    static int Percent(std::uint64_t nPart, std::uint64_t nWhole)
    {
        return nWhole == 0 ? 0
                           : static_cast<int>(static_cast<double>(nPart) /
                                              static_cast<double>(nWhole) * 100.0);
    }

    // The converted files, in member order, into the output archive. False when the user stopped
    // the pack before it was done.
    bool Pack()
    {
        m_phase = JobPhase::Packing;
        m_job.Tell([&](IProgressView& view) { view.ShowPhase(JobPhase::Packing, {}); });
        std::vector<std::string> files;
        std::vector<std::string> names;
        for (std::size_t j = 0; j < m_members.size(); ++j)
        {
            if (m_item.members[j].converted)
            {
                files.push_back(m_staged[m_runIndex[j]]);
                names.push_back(SplitPath(files.back()).base + SplitPath(files.back()).ext);
            }
        }
        // A symbolic link of the output archive's name is not followed, not even to list it:
        // the archiver refuses it, and the report says what it is.
        const auto link          = fs::LinkInfo(m_item.packArchive);
        const bool bSymbolicLink = link && link->kind == fs::FileKind::SymbolicLink;
        std::vector<std::string> existing;
        if (!bSymbolicLink && ListArchiveMembers(m_item.packArchive, existing, m_archiver) >= 0)
        {
            m_item.packAddedToExisting = true;
            for (const std::string& old : existing)
            {
                const bool bReplaced =
                    std::any_of(names.begin(), names.end(), [&](const std::string& name) {
                        return text::EqualsIgnoringCase(name, old);
                    });
                m_item.packReplaced += bReplaced ? 1u : 0u;
            }
        }
        m_item.packRan     = true;
        m_item.packedFiles = files.size();
        const lha::CommandResult pack =
            PackArchive(m_archiver, m_item.packArchive, files, &m_hooks, m_job.PackThreads());
        m_item.packError = CommandError(pack);
        m_item.packOk    = pack.code == 0 && m_item.packError.empty();
        if (!m_item.packOk)
        {
            m_item.packAddedToExisting = false;
            m_item.packReplaced        = 0;
            m_item.packErrno           = pack.errorNumber;
            if (bSymbolicLink)
                m_item.packProblem = FileProblem::SymbolicLink;
        }
        // A pack that was done stays done; the next archive is where the stop is noticed.
        if (m_item.packOk || !(pack.stopped || m_host.ShouldStop()))
            return true;
        // Stopped: the output archive is as it was, so none of the members reached it, and the
        // pack did not fail, it was stopped.
        m_item.packRan     = false;
        m_item.packedFiles = 0;
        m_item.packError.clear();
        for (MemberReport& member : m_item.members)
        {
            if (member.converted)
            {
                member.converted = false;
                member.failure   = MemberFailure::Stopped;
            }
        }
        return false;
    }

    // Without the archive option: each converted file into the output folder, whole.
    void Place()
    {
        for (std::size_t j = 0; j < m_members.size(); ++j)
        {
            MemberReport& member = m_item.members[j];
            if (!member.converted)
                continue;
            std::size_t nOwner = m_nIndex;
            {
                std::lock_guard<std::mutex> lock(m_job.ownersMutex);
                const auto owner = m_job.outputOwners.find(member.outputPath);
                if (owner != m_job.outputOwners.end())
                    nOwner = owner->second;
            }
            const FileFailure failure =
                nOwner < m_nIndex ? FileFailure{FileProblem::Other, 0,
                                                member.outputPath + " is made from " +
                                                    m_job.archivePaths[nOwner] +
                                                    " in this run already; it was left alone"}
                                  : m_host.PlaceFile(m_staged[m_runIndex[j]], member.outputPath,
                                                     m_job.archivePaths);
            if (!failure.Failed())
                continue;
            member.converted = false;
            member.failure   = (failure.problem == FileProblem::SymbolicLink ||
                              failure.problem == FileProblem::NotRegularFile)
                                   ? MemberFailure::OutputRefused
                                   : MemberFailure::NotPlaced;
            member.problem   = failure.problem;
            member.nErrno    = failure.nErrno;
            member.detail    = failure.detail;
        }
    }

    JobContext& m_job;
    IJobHost& m_host;
    lha::IArchiver& m_archiver;
    std::size_t m_nIndex;
    ArchiveReport& m_item;
    lha::CommandHooks m_hooks;
    JobPhase m_phase = JobPhase::Extracting;
    std::string m_strPhaseMember;

    // Declared in the order they must go: the member folder first, the lock last.
    CScopeExit m_unlock;
    CScopeExit m_removeStaging;
    CScopeExit m_removeMembers;
    std::string m_strStaging;
    std::string m_strMembers;

    lha::CommandResult m_extraction;
    std::vector<std::string> m_members;  // as the archive lists them
    std::vector<std::size_t> m_runIndex; // per member, its index in m_inputs, or SIZE_MAX
    std::vector<std::string> m_inputs;   // the extracted members that go into the run
    std::vector<std::string> m_staged;   // their conversions in the staging folder
};

} // namespace

void ClaimOutputFiles(JobContext& job, std::size_t nIndex, const std::vector<std::string>& members)
{
    if (job.bPack || members.empty())
        return;
    const int nDirection = DirectionFromName(members[0]);
    if (nDirection < 0)
        return;
    std::lock_guard<std::mutex> lock(job.ownersMutex);
    for (const std::string& member : members)
        job.outputOwners.emplace(job.outputFolder + "/" + MakeOutputName(member, nDirection),
                                 nIndex);
}

Next RunArchive(JobContext& job, lha::IArchiver& archiver, std::size_t nIndex, ArchiveReport& item)
{
    CArchiveJob archive(job, archiver, nIndex, item);
    return archive.Run();
}

} // namespace tovra::core
