// The conversion job: every checked archive, one after the other, from extraction to the new
// archive.
//
// Unlike extracting into the archive's own folder, each archive is extracted into a fresh private
// folder made beside it (or in the system's temporary folder), which is removed again after the
// archive on every path: a user's own file that shares a member's name is never replaced or
// deleted.
#include "tovra/core/ConversionJob.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "tovra/core/ArchiveList.h"
#include "tovra/core/Paths.h"
#include "tovra/core/ProgressRun.h"
#include "tovra/platform/window_messages.h"

namespace tovra::core
{

const char* const kNoOutputFolderText    = "出力先を指定してください";
const char* const kNoOutputFolderCaption = "確認";

namespace
{

constexpr unsigned kPauseAfterArchive = 100; // milliseconds

// The 15 keys of the file types, in the order of the type index.
constexpr const char* kFileTypeKeys[] = {"kis",  "kyu",  "ket5", "ket",  "syu",
                                         "den1", "den2", "sei1", "sei2", "ods",
                                         "kod",  "com1", "tok1", "tok2", "uma"};

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos)
    {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
}

bool EndsWithIgnoringCase(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() &&
           EqualsIgnoringAsciiCase(text.substr(text.size() - suffix.size()), suffix);
}

// Why the library refused a member, as far as its name tells.
MemberReport DescribeRefusal(MemberReport member, int nDirection)
{
    const std::string ext = nDirection != 0 ? ".qx2" : ".qx3";
    for (const char* key : kFileTypeKeys)
    {
        if (EndsWithIgnoringCase(member.name, std::string("vyn_") + key + ext))
        {
            member.failure = MemberFailure::ConversionFailed;
            member.reason  = (nDirection != 0 && std::string(key) == "ket5")
                                 ? "conversion failed: ket5 files have no conversion to QX3"
                                 : "conversion failed";
            return member;
        }
    }
    member.failure = MemberFailure::NotKnownType;
    member.reason  = std::string("not a known file type (no ") + (nDirection != 0 ? "QX2" : "QX3") +
                    " data file name)";
    return member;
}

// What the extraction did with one member: the first outcome of that name not used yet.
const lha::MemberOutcome* TakeOutcome(std::vector<lha::MemberOutcome>& outcomes,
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

void MarkNotReached(JobReport& report, std::size_t nFrom, const std::string& strReason)
{
    for (std::size_t k = nFrom; k < report.archives.size(); ++k)
    {
        report.archives[k].outcome = ArchiveOutcome::NotReached;
        report.archives[k].reason  = strReason;
    }
}

} // namespace

const char* DescribeMemberFailure(MemberFailure failure)
{
    switch (failure)
    {
    case MemberFailure::NotKnownType:
        return "not a known file type";
    case MemberFailure::ConversionFailed:
        return "conversion failed";
    case MemberFailure::CrcError:
        return "CRC error";
    case MemberFailure::UnsafeName:
        return "unsafe name skipped";
    case MemberFailure::NotExtracted:
        return "not extracted";
    case MemberFailure::Stopped:
        return "stopped";
    }
    return "unknown";
}

std::size_t JobReport::ConvertedCount() const
{
    std::size_t n = 0;
    for (const ArchiveReport& archive : archives)
        for (const MemberReport& member : archive.members)
            n += member.converted ? 1 : 0;
    return n;
}

std::size_t JobReport::FailedCount() const
{
    std::size_t n = 0;
    for (const ArchiveReport& archive : archives)
        for (const MemberReport& member : archive.members)
            n += member.converted ? 0 : 1;
    return n;
}

bool JobReport::AllConverted() const
{
    if (!ran || endedEarly || stopped)
        return false;
    for (const ArchiveReport& archive : archives)
    {
        if (archive.outcome != ArchiveOutcome::Converted || (archive.packRan && !archive.packOk))
            return false;
        for (const MemberReport& member : archive.members)
            if (!member.converted)
                return false;
    }
    return true;
}

int DirectionFromName(const std::string& strName)
{
    if (strName.find(".qx3") != std::string::npos)
        return 0;
    if (strName.find(".qx2") != std::string::npos)
        return 1;
    return -1;
}

std::string MakeOutputName(const std::string& strName, int nDirection)
{
    std::string name = strName;
    if (nDirection != 0)
        ReplaceAll(name, ".qx2", ".qx3");
    else
        ReplaceAll(name, ".qx3", ".qx2");
    return name;
}

std::string MakeOutputArchiveName(const std::string& strOutputFolder,
                                  const std::string& strArchivePath)
{
    std::string base         = SplitPath(strArchivePath).base;
    const std::string before = base;
    ReplaceAll(base, "qx3_", "");
    const char* digit = base != before ? "3" : "2";
    return strOutputFolder + "/qcv" + digit + "_" + base + ".lzh";
}

std::vector<std::string> MakeExtractCommand(const std::string& strArchivePath,
                                            const std::string& strFolder)
{
    return {"e", "-mc", "-n1", "-jse2", strArchivePath, strFolder + "/", "*.*"};
}

std::vector<std::string> MakePackCommand(const std::string& strArchiveName,
                                         const std::vector<std::string>& files)
{
    std::vector<std::string> args = {"m", "-mc", "-n1", "-jse2", strArchiveName};
    args.insert(args.end(), files.begin(), files.end());
    return args;
}

lha::CommandResult ExtractArchive(lha::IArchiver& archiver, const std::string& strArchivePath,
                                  const std::string& strFolder, const lha::CommandHooks* pHooks)
{
    return archiver.RunCommand(MakeExtractCommand(strArchivePath, strFolder), pHooks);
}

lha::CommandResult PackArchive(lha::IArchiver& archiver, const std::string& strOutputFolder,
                               const std::string& strArchivePath,
                               const std::vector<std::string>& files,
                               const lha::CommandHooks* pHooks)
{
    return archiver.RunCommand(
        MakePackCommand(MakeOutputArchiveName(strOutputFolder, strArchivePath), files), pHooks);
}

void DeleteFiles(IJobHost& host, const std::vector<std::string>& files)
{
    for (const std::string& file : files)
        host.DeleteFile(file);
}

bool IsSafeMemberName(const std::string& strName)
{
    return !strName.empty() && strName != "." && strName != ".." &&
           strName.find_first_of("/\\") == std::string::npos;
}

std::string MakePrivateFolderOnDisk(const std::string& strNearFolder, std::string& strError)
{
    std::string folder = strNearFolder + ".tovra-XXXXXX";
    if (::mkdtemp(folder.data()))
        return folder;
    const std::string nearError = std::error_code(errno, std::generic_category()).message();
    const char* tmp             = std::getenv("TMPDIR");
    std::string base            = (tmp && *tmp == '/') ? tmp : "/tmp";
    if (base.back() != '/')
        base += '/';
    folder = base + "tovra-XXXXXX";
    if (::mkdtemp(folder.data()))
        return folder;
    strError = "cannot make a private folder in " +
               (strNearFolder.empty() ? std::string("the current folder") : strNearFolder) + " (" +
               nearError + ") nor in " + base + " (" +
               std::error_code(errno, std::generic_category()).message() + ")";
    return {};
}

void RemoveFolderTree(const std::string& strFolder)
{
    if (strFolder.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(strFolder, ec);
}

// One archive of the job, from its private folder to its pack. False when the job ends with it.
bool CFileSystemJobHost::DeleteFile(const std::string& strPath)
{
    return std::remove(strPath.c_str()) == 0;
}

std::string CFileSystemJobHost::MakePrivateFolder(const std::string& strNearFolder,
                                                  std::string& strError)
{
    return MakePrivateFolderOnDisk(strNearFolder, strError);
}

void CFileSystemJobHost::RemovePrivateFolder(const std::string& strFolder)
{
    RemoveFolderTree(strFolder);
}

void CFileSystemJobHost::Pause(unsigned nMilliseconds)
{
    Sleep(nMilliseconds);
}

static bool HandleArchive(IJobHost& host, lha::IArchiver& archiver, IConverter& converter,
                          const lha::CommandHooks& hooksIn, const std::string& outputFolder,
                          int archiveOption, JobReport& report, std::size_t i)
{
    const lha::CommandHooks* const pHooks = &hooksIn;
    const std::string& archive            = report.archives[i].archivePath;
    ArchiveReport& item                   = report.archives[i];
    const std::string folder              = GetFolderOfPath(archive);
    std::string error;
    item.privateFolder = host.MakePrivateFolder(folder, error);
    if (item.privateFolder.empty())
    {
        item.outcome = ArchiveOutcome::Skipped;
        item.reason  = error;
        return true;
    }
    const std::string& privateFolder = item.privateFolder;

    lha::CommandResult extraction = ExtractArchive(archiver, archive, privateFolder, pHooks);
    std::vector<std::string> members;
    const int m = ListArchiveMembers(archive, members, archiver);
    if (host.ShouldStop())
    {
        host.RemovePrivateFolder(privateFolder);
        item.outcome   = ArchiveOutcome::Stopped;
        item.reason    = "stopped during the extraction";
        report.stopped = true;
        MarkNotReached(report, i + 1, "stopped before this archive");
        return false;
    }
    if (m <= 0)
    {
        host.RemovePrivateFolder(privateFolder);
        item.outcome = ArchiveOutcome::Skipped;
        item.reason  = m < 0 ? "cannot be read as an LHA archive" +
                                  (extraction.error.empty() ? "" : " (" + extraction.error + ")")
                             : "holds no member";
        return true;
    }
    const int direction = DirectionFromName(members[0]);
    item.direction      = direction;
    if (direction < 0)
    {
        host.RemovePrivateFolder(privateFolder);
        item.outcome = ArchiveOutcome::EndedJob;
        item.reason  = "its first member " + members[0] +
                      " is neither a .qx3 nor a .qx2 file; the job ended here";
        report.endedEarly = true;
        MarkNotReached(report, i + 1, "not handled: the job ended at " + archive);
        return false;
    }

    // The members that go into the run, and the report line of each member.
    std::vector<std::string> inputPaths;
    std::vector<std::string> outputPaths;
    std::vector<std::size_t> runIndex(members.size(), SIZE_MAX);
    std::vector<bool> used(extraction.members.size(), false);
    item.members.resize(members.size());
    for (std::size_t j = 0; j < members.size(); ++j)
    {
        MemberReport& member = item.members[j];
        member.name          = members[j];
        member.outputPath    = outputFolder + "/" + MakeOutputName(members[j], direction);
        const lha::MemberOutcome* outcome = TakeOutcome(extraction.members, used, members[j]);
        if (!IsSafeMemberName(members[j]) ||
            (outcome && outcome->status == lha::MemberStatus::SkippedUnsafe))
        {
            member.failure = MemberFailure::UnsafeName;
            member.reason  = "unsafe name skipped";
            continue;
        }
        if (outcome && outcome->status == lha::MemberStatus::CrcError)
        {
            member.failure = MemberFailure::CrcError;
            member.reason  = "CRC error" + (outcome->reason.empty() ? "" : ": " + outcome->reason);
            continue;
        }
        if (outcome && outcome->status != lha::MemberStatus::Done)
        {
            member.failure = MemberFailure::NotExtracted;
            member.reason =
                "not extracted" + (outcome->reason.empty() ? "" : ": " + outcome->reason);
            continue;
        }
        runIndex[j] = inputPaths.size();
        outputPaths.push_back(member.outputPath);
        inputPaths.push_back(privateFolder + "/" + members[j]);
    }

    // The run's window lives for this archive's run only.
    std::vector<std::string> converted;
    std::vector<int> results;
    bool bRunStopped = false;
    {
        CProgressRun run(converter);
        run.m_strArchivePath = archive;
        run.m_arrInputPaths  = inputPaths;
        run.m_arrOutputPaths = outputPaths;
        run.m_nDirection     = direction;
        run.SetStopRequest([&host] { return host.ShouldStop(); });
        host.RunProgressDialog(run);
        converted   = run.m_arrConvertedPaths;
        results     = run.Results();
        bRunStopped = run.WasStopped();
    }
    DeleteFiles(host, inputPaths);

    for (std::size_t j = 0; j < members.size(); ++j)
    {
        if (runIndex[j] == SIZE_MAX)
            continue;
        MemberReport& member = item.members[j];
        const int result     = runIndex[j] < results.size() ? results[runIndex[j]] : -1;
        if (result == 1)
        {
            member.converted = true;
        }
        else if (result < 0)
        {
            member.failure = MemberFailure::Stopped;
            member.reason  = "stopped before its conversion was done";
        }
        else
        {
            member = DescribeRefusal(member, direction);
        }
    }

    if (bRunStopped || host.ShouldStop())
    {
        host.RemovePrivateFolder(privateFolder);
        item.outcome   = ArchiveOutcome::Stopped;
        item.reason    = archiveOption != 0
                             ? "stopped during the conversion; the converted files were not packed"
                             : "stopped during the conversion";
        report.stopped = true;
        MarkNotReached(report, i + 1, "stopped before this archive");
        return false;
    }

    if (archiveOption != 0)
    {
        item.packRan     = true;
        item.packArchive = MakeOutputArchiveName(outputFolder, archive);
        item.packedFiles = converted.size();
        const lha::CommandResult pack =
            PackArchive(archiver, outputFolder, archive, converted, pHooks);
        item.packError = CommandError(pack);
        item.packOk    = pack.code == 0 && item.packError.empty();
        // A pack that was done stays done; the next archive is where the stop is noticed.
        if (!item.packOk && host.ShouldStop())
        {
            host.RemovePrivateFolder(privateFolder);
            item.outcome   = ArchiveOutcome::Stopped;
            item.reason    = "stopped while packing; the converted files stay in the output folder";
            report.stopped = true;
            MarkNotReached(report, i + 1, "stopped before this archive");
            return false;
        }
    }
    host.RemovePrivateFolder(privateFolder);
    item.outcome = ArchiveOutcome::Converted;
    return true;
}

JobReport RunConversionJob(IJobHost& host, lha::IArchiver& archiver, IConverter& converter)
{
    JobReport report;
    std::vector<std::string> archivePaths;
    if (host.GetCheckedArchivePaths(archivePaths) <= 0)
        return report;
    const std::string outputFolder = host.GetOutputFolderText();
    if (outputFolder.empty())
    {
        host.ShowMessageBox(kNoOutputFolderText, kNoOutputFolderCaption);
        return report;
    }
    const int archiveOption = host.GetArchiveOption();
    report.ran              = true;
    report.archives.resize(archivePaths.size());
    for (std::size_t i = 0; i < archivePaths.size(); ++i)
        report.archives[i].archivePath = archivePaths[i];

    lha::CommandHooks hooks;
    hooks.shouldStop = [&host] { return host.ShouldStop(); };

    for (std::size_t i = 0; i < archivePaths.size(); ++i)
    {
        const std::string& archive = archivePaths[i];
        ArchiveReport& item        = report.archives[i];
        if (host.ShouldStop())
        {
            report.stopped = true;
            MarkNotReached(report, i, "stopped before this archive");
            break;
        }
        host.OnArchiveBegin(i, archivePaths.size(), archive);

        const bool bGoOn =
            HandleArchive(host, archiver, converter, hooks, outputFolder, archiveOption, report, i);
        host.OnArchiveDone(i, item);
        if (!bGoOn)
            break;
        host.Pause(kPauseAfterArchive);
    }
    return report;
}

} // namespace tovra::core
