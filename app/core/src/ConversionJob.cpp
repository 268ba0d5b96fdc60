// The conversion job: the archives in list order (or side by side), their reports in archive order.
#include "tovra/core/ConversionJob.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <set>
#include <thread>

#include "ArchiveJob.h"
#include "tovra/core/ArchiveList.h"
#include "tovra/core/OutputNames.h"
#include "tovra/core/Paths.h"
#include "tovra/fs/Thread.h"

namespace tovra::core
{

namespace
{

// Overwrites the outcome of each entry from nFrom to the end, even a Skipped one. An nFrom equal
// to the size changes nothing, as when the last archive ends the job.
void MarkNotReached(JobReport& report, std::size_t nFrom)
{
    for (std::size_t k = nFrom; k < report.archives.size(); ++k)
        report.archives[k].outcome = ArchiveOutcome::NotReached;
}

// Archives whose output archive an earlier archive of the run makes are refused: two archives
// never merge into one output archive unnoticed.
void RefuseSameOutputArchives(JobReport& report, const std::string& strOutputFolder)
{
    std::vector<std::string> names;
    for (std::size_t i = 0; i < report.archives.size(); ++i)
    {
        ArchiveReport& item = report.archives[i];
        // Refused archives add their name too, so that names[k] always belongs to archives[k].
        names.push_back(MakeOutputArchiveName(strOutputFolder, item.archivePath));
        for (std::size_t k = 0; k < i; ++k)
        {
            // Only an archive without a problem counts as the maker. If archives 0, 1 and 2 all
            // give "out/qcv2_x.lzh", both 1 and 2 get sameAs 0, because the search starts at 0 and
            // stops at the first match.
            if (names[k] == names[i] && report.archives[k].problem == ArchiveProblem::None)
            {
                item.outcome = ArchiveOutcome::Skipped;
                item.problem = ArchiveProblem::SameOutputArchive;
                item.sameAs  = k;
                break;
            }
        }
    }
}

// Tells the host of every archive that is finished, in archive order.
class CInOrderReports
{
  public:
    CInOrderReports(IJobHost& host, JobReport& report)
        : m_host(host), m_report(report), m_done(report.archives.size(), false)
    {
    }
    // Holds the mutex through the host calls, so that begin and done messages of different workers
    // never overlap. Begins come in the order the workers start, not strictly in archive order;
    // only the done messages are put in order.
    void Begin(std::size_t nIndex)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_host.OnArchiveBegin(nIndex, m_report.archives.size(),
                              m_report.archives[nIndex].archivePath);
        if (IProgressView* pView = m_host.JobProgressView())
        {
            pView->ShowArchiveNumber(nIndex, m_report.archives.size());
            pView->ShowArchive(m_report.archives[nIndex].archivePath);
        }
    }
    // Holds back a finished archive until all before it are finished. For three archives, Done(2)
    // tells nothing, Done(0) tells 0, and Done(1) then tells 1 and 2. An index that is never
    // passed here blocks every later one, so skipped and unreached archives must be passed as
    // well.
    void Done(std::size_t nIndex)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done[nIndex] = true;
        while (m_nNext < m_done.size() && m_done[m_nNext])
        {
            // An archive not started has nothing to tell.
            if (m_report.archives[m_nNext].outcome != ArchiveOutcome::NotReached)
                m_host.OnArchiveDone(m_nNext, m_report.archives[m_nNext]);
            ++m_nNext;
        }
    }

  private:
    IJobHost& m_host;
    JobReport& m_report;
    std::mutex m_mutex;
    // Sized once in the constructor, so the report must already have all its archives by then.
    std::vector<bool> m_done;
    std::size_t m_nNext = 0;
};

// The archives on nWorkers threads, each taking the next archive not started. The archive whose
// first member ends the job is found before any is started (a look at each archive's first
// name), so the archives after it stay untouched as they do one at a time. A stop keeps the
// archives not started yet from starting; those already under way end at their next safe point.
void RunInParallel(JobContext& job, JobReport& report, lha::IArchiver& archiver,
                   const JobOptions& options, unsigned nWorkers)
{
    // Index just past the last archive that may start; lowering it in the loop also ends the look
    // ahead.
    std::size_t nLimit = report.archives.size();
    for (std::size_t i = 0; i < nLimit; ++i)
    {
        std::vector<std::string> members;
        // An archive that cannot be listed is only passed over here; a worker still runs it later.
        // The count check also guards members[0].
        if (report.archives[i].problem != ArchiveProblem::None ||
            ListArchiveMembers(report.archives[i].archivePath, members, archiver) <= 0)
            continue;
        // With five archives and a third whose first name has neither ".qx2" nor ".qx3", nLimit
        // becomes 3: archives 0 to 2 still run, 3 and 4 are not reached.
        if (DirectionFromName(members[0]) < 0)
            nLimit = i + 1;
        else
            ClaimOutputFiles(job, i, members); // in archive order, whichever finishes first
    }
    // Done before any thread starts, so the entries need no lock.
    MarkNotReached(report, nLimit);

    CInOrderReports reports(job.host, report);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> ended{false};
    std::mutex failureMutex;
    std::exception_ptr failure;
    std::mutex reportMutex;
    const auto work = [&] {
        try
        {
            // Each worker has its own archiver; the one passed in serves only the look ahead on
            // the calling thread.
            std::unique_ptr<lha::IArchiver> pArchiver =
                options.makeArchiver ? options.makeArchiver() : lha::MakeArchiver();
            // The atomic increment gives each index to exactly one worker, so an entry is written
            // by one thread until its Done.
            for (std::size_t i = next++; i < nLimit; i = next++)
            {
                ArchiveReport& item = report.archives[i];
                // After an end or a stop the workers go on taking indexes instead of leaving, so
                // that each remaining archive is marked and passed to Done.
                if (ended || job.host.ShouldStop())
                {
                    std::lock_guard<std::mutex> lock(reportMutex);
                    // A stop request counts as the reason only if nothing else has ended the run
                    // first.
                    if (job.host.ShouldStop() && !ended)
                        report.stopped = true;
                    item.outcome = ArchiveOutcome::NotReached;
                    reports.Done(i);
                    continue;
                }
                if (item.problem == ArchiveProblem::None)
                {
                    reports.Begin(i);
                    const Next nextStep = RunArchive(job, *pArchiver, i, item);
                    if (nextStep != Next::GoOn)
                    {
                        // Several workers can end the run in different ways, so the flags are
                        // combined under the lock rather than assigned.
                        std::lock_guard<std::mutex> lock(reportMutex);
                        ended = true;
                        report.endedEarly |= nextStep == Next::EndJob;
                        report.stopped |= nextStep == Next::Stopped;
                    }
                }
                reports.Done(i);
            }
        }
        catch (...)
        {
            // An exception that left a thread function would terminate the process. The first one
            // is kept for the calling thread, and ended keeps the other workers from starting more
            // archives.
            std::lock_guard<std::mutex> lock(failureMutex);
            if (!failure)
                failure = std::current_exception();
            ended = true;
        }
    };
    std::vector<std::thread> workers;
    // Fewer workers when the system refuses threads: this thread does what they leave.
    for (unsigned t = 1; t < nWorkers && fs::StartThread(workers, work); ++t)
    {
    }
    work();
    // The threads use this function's locals by reference, so all must be joined before it returns
    // or rethrows.
    for (std::thread& worker : workers)
        worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

const char* const kNoOutputFolderText    = "出力先を指定してください";
const char* const kNoOutputFolderCaption = "確認";

lha::CommandResult ExtractArchive(lha::IArchiver& archiver, const std::string& strArchivePath,
                                  const std::string& strFolder, const lha::CommandHooks* pHooks)
{
    lha::ExtractRequest request;
    request.archive = strArchivePath;
    request.folder  = strFolder;
    return archiver.Extract(request, pHooks);
}

lha::CommandResult PackArchive(lha::IArchiver& archiver, const std::string& strArchiveName,
                               const std::vector<std::string>& files,
                               const lha::CommandHooks* pHooks, unsigned nThreads)
{
    lha::PackRequest request;
    request.archive   = strArchiveName;
    request.files     = files;
    request.moveFiles = true;
    request.threads   = nThreads;
    return archiver.Pack(request, pHooks);
}

// The result of each deletion is ignored, so one file that cannot be deleted does not keep the
// others.
void DeleteFiles(IJobHost& host, const std::vector<std::string>& files)
{
    for (const std::string& file : files)
        host.DeleteFile(file);
}

// Checks the list, then the output folder, before it touches anything; a return from these checks
// leaves ran false, and a folder failure stays in the report for the caller.
JobReport RunConversionJob(IJobHost& host, lha::IArchiver& archiver, IConverter& converter,
                           const JobOptions& options)
{
    JobReport report;
    std::vector<std::string> archivePaths;
    if (host.GetCheckedArchivePaths(archivePaths) <= 0)
        return report;
    JobContext job(host, converter);
    job.outputFolder = host.GetOutputFolderText();
    if (job.outputFolder.empty())
    {
        host.ShowMessageBox(kNoOutputFolderText, kNoOutputFolderCaption);
        return report;
    }
    job.bPack           = host.GetArchiveOption() != 0;
    job.bBatch          = options.bBatch;
    report.outputFolder = host.CheckOutputFolder(job.outputFolder);
    if (report.outputFolder.Failed())
        return report;
    report.ran = true;
    report.archives.resize(archivePaths.size());
    job.archivePaths = archivePaths;
    for (std::size_t i = 0; i < archivePaths.size(); ++i)
        report.archives[i].archivePath = archivePaths[i];
    // Without packing no output archive is made, so equal names do not matter.
    if (job.bPack)
        RefuseSameOutputArchives(report, job.outputFolder);

    // What killed runs left in the folders this run works in.
    std::set<std::string> folders = {job.outputFolder};
    // The set sweeps a folder that holds several archives only once.
    for (const std::string& archive : archivePaths)
        folders.insert(GetFolderOfPath(archive));
    for (const std::string& folder : folders)
        host.RemoveStaleFiles(folder);

    const unsigned nJobs = options.bBatch ? std::max(1u, options.nJobs) : 1u;
    if (nJobs > 1)
    {
        const auto nWorkers =
            static_cast<unsigned>(std::min<std::size_t>(nJobs, archivePaths.size()));
        job.bParallel = true;
        // Jobs left over go to the threads within each archive: 8 jobs for 3 archives give 3
        // workers with 2 threads each, 8 jobs for 20 archives give 8 workers with 1.
        job.nThreads  = std::max(1u, nJobs / nWorkers);
        RunInParallel(job, report, archiver, options, nWorkers);
        return report;
    }

    CInOrderReports reports(host, report);
    for (std::size_t i = 0; i < archivePaths.size(); ++i)
    {
        ArchiveReport& item = report.archives[i];
        if (host.ShouldStop())
        {
            report.stopped = true;
            MarkNotReached(report, i);
            break;
        }
        Next next = Next::GoOn;
        if (item.problem == ArchiveProblem::None)
        {
            reports.Begin(i);
            next = RunArchive(job, archiver, i, item);
        }
        // A refused archive comes here without a Begin, and the archive that ends the job is still
        // told before the loop breaks.
        reports.Done(i);
        if (next != Next::GoOn)
        {
            report.endedEarly = next == Next::EndJob;
            report.stopped    = next == Next::Stopped;
            // Starts at i + 1 because archive i keeps the outcome of its own run.
            MarkNotReached(report, i + 1);
            break;
        }
        host.Pause(kPauseAfterArchive);
    }
    return report;
}

} // namespace tovra::core
