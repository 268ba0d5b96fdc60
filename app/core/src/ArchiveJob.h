// One archive of the conversion job, phase by phase: the lock on its output archive and its
// private folders, the extraction, the listing and the direction, the conversions, the pack (or the
// files put into place). Used by ConversionJob.cpp only.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tovra/core/JobHost.h"
#include "tovra/core/JobReport.h"
#include "tovra/core/ProgressRun.h"
#include "tovra/lha/IArchiver.h"

namespace tovra::core
{

// What all archives of one job share.
struct JobContext
{
    IJobHost& host;
    IConverter& converter;
    std::string outputFolder;
    std::vector<std::string> archivePaths; // every archive of the run
    // Without the archive option: per output file, the first archive of the run (its index) whose
    // listing has a member converted to it. A later archive does not replace that file.
    std::map<std::string, std::size_t> outputOwners;
    std::mutex ownersMutex;
    bool bPack        = false;
    bool bBatch       = false; // conversions through IConverter::ConvertFile
    bool bParallel    = false;
    unsigned nThreads = 1; // conversions side by side inside one archive (parallel only)
    // The pack's compression threads: the archive's share of -j in a batch run, so parallel
    // archives do not each start a thread per CPU; every CPU for the dialog program's one archive.
    unsigned PackThreads() const { return !bBatch ? 0u : bParallel ? nThreads : 1u; }
    std::mutex viewMutex; // the progress view is told from one thread at a time

    JobContext(IJobHost& hostIn, IConverter& converterIn) : host(hostIn), converter(converterIn) {}

    // The progress view, when there is one and the job runs one archive at a time.
    template <typename Call> void Tell(Call call)
    {
        if (bParallel)
            return;
        if (IProgressView* pView = host.JobProgressView())
        {
            std::lock_guard<std::mutex> lock(viewMutex);
            call(*pView);
        }
    }
};

// The result of one archive for the job: go on with the next, or end the job.
enum class Next
{
    GoOn,
    EndJob,  // its first member ended the job
    Stopped, // the user stopped the job
};

// Without the archive option: the output files of the nIndex-th archive's members go to it unless
// an archive before it claimed them.
void ClaimOutputFiles(JobContext& job, std::size_t nIndex, const std::vector<std::string>& members);

// Runs one archive of the job (the nIndex-th of the run) and fills its report.
Next RunArchive(JobContext& job, lha::IArchiver& archiver, std::size_t nIndex, ArchiveReport& item);

} // namespace tovra::core
