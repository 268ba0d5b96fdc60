// The conversion job behind the Execute button: for every checked archive, in list order, extract
// its members into a private folder, take the direction from the first member's name, convert
// every member under the name with the other extension and, with the archive option on, pack the
// converted files into a new archive in the output folder; without it, put each converted file
// into the output folder.
//
// Nothing of the user's is touched on the way: the conversions go into a private folder in the
// output folder, so the output folder receives only the new archive (option on) or the finished
// files, each renamed into place whole (option off, never through a link). The output archive is
// locked against other runs while it is made. Every private folder is removed on every path.
//
// The job reaches the outside only through IJobHost (the dialog or the command line), the
// archiver and the converter. It returns a JobReport that says, per archive, what happened.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tovra/core/JobHost.h"
#include "tovra/core/JobReport.h"
#include "tovra/core/OutputNames.h"
#include "tovra/lha/IArchiver.h"

namespace tovra::core
{

class IConverter;

struct JobOptions
{
    // false: each archive's members are converted through the host's progress dialog
    // (RunProgressDialog), one after the other through the library's exports and the registered
    // window, as the dialog program does. true (a batch run): through IConverter::ConvertFile,
    // without a registered window; each failure carries the library's reason and error number, and
    // the job progress view (when there is one and nJobs is 1) hears the files and lines.
    bool bBatch = false;
    // With bBatch, up to nJobs archives at once and the members of an archive converted side by
    // side; the reports come in archive order all the same.
    unsigned nJobs = 1;
    // With nJobs > 1: makes an archiver for each job thread (the archiver given to
    // RunConversionJob is used by one thread at a time only). Unset: lha::MakeArchiver.
    std::function<std::unique_ptr<lha::IArchiver>()> makeArchiver;
};

// The pause after each archive, in milliseconds (the host decides whether it waits).
constexpr unsigned kPauseAfterArchive = 100;

// The job (the main dialog's OnOK).
JobReport RunConversionJob(IJobHost& host, lha::IArchiver& archiver, IConverter& converter,
                           const JobOptions& options = {});

// Extracts every member of the archive into strFolder (the archiver's typed call: no name is
// ever read as a switch).
lha::CommandResult ExtractArchive(lha::IArchiver& archiver, const std::string& strArchivePath,
                                  const std::string& strFolder,
                                  const lha::CommandHooks* pHooks = nullptr);
// Moves files into strArchiveName (made when it does not exist; members of the same names are
// replaced in their place), compressing on nThreads threads (0: one per CPU).
lha::CommandResult PackArchive(lha::IArchiver& archiver, const std::string& strArchiveName,
                               const std::vector<std::string>& files,
                               const lha::CommandHooks* pHooks = nullptr, unsigned nThreads = 0);
// Deletes every file of the list through the host; failures are not acted on.
void DeleteFiles(IJobHost& host, const std::vector<std::string>& files);

} // namespace tovra::core
