// tovra-cli run [-o DIR] [--no-pack] [-j N] ARCHIVE...
//
// The conversion job of the dialog program over the archives named on the command line: the same
// core, the same names, the same report. On a terminal a live line shows the archive (i of n), its
// phase, the file bar and the line bar; otherwise one line per archive is written. A summary
// follows; the exit status is 0 when every member of every archive was converted (and packed), 1
// otherwise. Ctrl-C, SIGTERM and SIGHUP stop the job cleanly at its next safe point.
//
// With -j N (default: the CPUs this process may use) up to N archives are handled at once and the
// members of an archive are converted side by side; the report lines still come in archive order.
// The run never pauses between archives.
#include "Commands.h"
#include "Interrupt.h"

#include "tovra/core/ConversionJob.h"
#include "tovra/core/Paths.h"
#include "tovra/core/ProgressRun.h"
#include "tovra/fs/File.h"
#include "tovra/fs/Result.h"
#include "tovra/lha/IArchiver.h"
#include "tovra/text/Display.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <sched.h>
#include <sys/ioctl.h>
#endif
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace tovra::cli
{
namespace
{

const char* const kCommand = "run";
constexpr int kBarWidth    = 20;

// A name from outside, safe to print: control bytes are shown as escapes, so no name can move
// the cursor, end a line or forge one.
std::string Shown(const std::string& strName)
{
    return text::EscapeForDisplay(strName);
}

std::string BaseName(const std::string& strPath)
{
    const core::PathParts parts = core::SplitPath(strPath);
    return parts.base + parts.ext;
}

std::string Bar(int nPercent)
{
    const int nClamped = nPercent < 0 ? 0 : (nPercent > 100 ? 100 : nPercent);
    const int nFull    = nClamped * kBarWidth / 100;
    return "[" + std::string(static_cast<std::size_t>(nFull), '#') +
           std::string(static_cast<std::size_t>(kBarWidth - nFull), '-') + "]";
}

std::string ErrnoText(int nErrno)
{
    return fs::ErrnoText(nErrno);
}

// The columns of the terminal on standard output; 80 when it does not say.
std::size_t TerminalColumns()
{
#if defined(_WIN32)
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (::GetConsoleScreenBufferInfo(::GetStdHandle(STD_OUTPUT_HANDLE), &info) != 0 &&
        info.srWindow.Right > info.srWindow.Left)
        return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
#else
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1)
        return size.ws_col;
#endif
    return 80;
}

// Whether standard output is a terminal that takes the live line's "\r\033[K": on Windows, a
// console in its terminal mode (main asks for that mode).
bool LiveLineTerminal()
{
#if defined(_WIN32)
    DWORD nMode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &nMode) != 0 &&
           (nMode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
#else
    return ::isatty(STDOUT_FILENO) != 0;
#endif
}

// The live line on a terminal: redrawn only when something it shows changes, so a file of a
// million lines costs a hundred redraws, not a million.
class CTerminalProgress final : public core::IProgressView
{
  public:
    explicit CTerminalProgress(bool bLive) : m_bLive(bLive) {}

    // Clears the live line so that a normal line can be written.
    void Clear()
    {
        if (m_bLive && m_bDrawn)
        {
            std::fputs("\r\033[K", stdout);
            std::fflush(stdout);
            m_bDrawn = false;
        }
    }

    void ShowArchiveNumber(std::size_t nIndex, std::size_t nCount) override
    {
        m_strNumber = "[" + std::to_string(nIndex + 1) + "/" + std::to_string(nCount) + "]";
    }
    void ShowArchive(const std::string& strArchivePath) override
    {
        m_strArchive = Shown(BaseName(strArchivePath));
        m_phase      = core::JobPhase::Extracting;
        m_strFile.clear();
        m_nBytesBar = 0;
        Draw();
    }
    void ShowPhase(core::JobPhase phase, const std::string& strMember) override
    {
        m_phase     = phase;
        m_strFile   = Shown(strMember);
        m_nBytesBar = 0;
        if (phase == core::JobPhase::Extracting)
        {
            m_nFileBar = 0;
            m_nLineBar = 0;
        }
        Draw();
    }
    void SetPhaseBytes(std::uint64_t nDone, std::uint64_t nTotal) override
    {
        const int nPercent = nTotal == 0 ? 100 : static_cast<int>(nDone * 100 / nTotal);
        if (nPercent != m_nBytesBar)
        {
            m_nBytesBar = nPercent;
            Draw();
        }
    }
    void ShowFile(const std::string& strInputPath) override
    {
        m_strFile = Shown(BaseName(strInputPath));
        Draw();
    }
    void SetFilePercent(int nPercent) override { Set(m_nFileBar, nPercent); }
    void SetLinePercent(int nPercent) override { Set(m_nLineBar, nPercent); }
    void PumpWaitingMessages() override {}
    void EndDialog(int) override {}

  private:
    void Set(int& nBar, int nPercent)
    {
        if (nBar != nPercent)
        {
            nBar = nPercent;
            Draw();
        }
    }
    void Draw()
    {
        if (!m_bLive)
            return;
        std::string line = m_strNumber + " " + m_strArchive + "  ";
        switch (m_phase)
        {
        case core::JobPhase::Extracting:
            line += "extracting " + m_strFile + " " + std::to_string(m_nBytesBar) + "%";
            break;
        case core::JobPhase::Converting:
            line += "files " + Bar(m_nFileBar) + " " + std::to_string(m_nFileBar) + "%  lines " +
                    Bar(m_nLineBar) + " " + std::to_string(m_nLineBar) + "%  converting " +
                    m_strFile;
            break;
        case core::JobPhase::Packing:
            line += "packing " + m_strFile + " " + std::to_string(m_nBytesBar) + "%";
            break;
        }
        // One row of the terminal: a longer line would wrap, and the next redraw clears only
        // its last row.
        line = std::string(text::FitToColumns(line, TerminalColumns() - 1));
        std::fputs(("\r\033[K" + line).c_str(), stdout);
        std::fflush(stdout);
        m_bDrawn = true;
    }

    bool m_bLive;
    bool m_bDrawn          = false;
    core::JobPhase m_phase = core::JobPhase::Extracting;
    std::string m_strNumber;
    std::string m_strArchive;
    std::string m_strFile;
    int m_nFileBar  = 0;
    int m_nLineBar  = 0;
    int m_nBytesBar = 0;
};

const char* DirectionText(int nDirection)
{
    return nDirection == 1 ? "to QX3" : (nDirection == 0 ? "to QX2" : "");
}

// What the library said about a failed conversion, after a colon; empty when it said nothing.
std::string ConversionCause(const core::MemberReport& member)
{
    const auto with = [&](const char* pszWhat) {
        return std::string(": ") + pszWhat +
               (member.nErrno != 0 ? " (" + ErrnoText(member.nErrno) + ")" : std::string());
    };
    switch (member.conversion)
    {
    case core::ConversionProblem::InputOpenFailed:
        return with("cannot open the extracted member");
    case core::ConversionProblem::InputNotRegular:
        return with("the extracted member is not a regular file");
    case core::ConversionProblem::SameFile:
        return with("input and output are one file");
    case core::ConversionProblem::OutputOpenFailed:
        return with("cannot create the output");
    case core::ConversionProblem::ReadFailed:
        return with("reading the member failed");
    case core::ConversionProblem::WriteFailed:
        return with("writing the output failed");
    case core::ConversionProblem::PathNotInCodePage:
        return with("the path has characters the system code page does not have");
    case core::ConversionProblem::None:
    case core::ConversionProblem::NoFileType:
    case core::ConversionProblem::NoConverter:
    case core::ConversionProblem::Unknown:
        break;
    }
    return member.nErrno != 0 ? ": " + ErrnoText(member.nErrno) : std::string();
}

// Why a member was not converted, in words.
std::string MemberReason(const core::MemberReport& member, const core::ArchiveReport& archive)
{
    const int nDirection = archive.direction;
    const auto with      = [&](const std::string& strWhat) {
        return member.detail.empty() ? strWhat : strWhat + ": " + Shown(member.detail);
    };
    switch (member.failure)
    {
    case core::MemberFailure::None:
        return {};
    case core::MemberFailure::NotKnownType:
        return std::string("not a known file type (no ") + (nDirection != 0 ? "QX2" : "QX3") +
               " data file name)";
    case core::MemberFailure::NoConversion:
        return "conversion failed: ket5 files have no conversion to QX3";
    case core::MemberFailure::ConversionFailed:
        return "conversion failed" + ConversionCause(member);
    case core::MemberFailure::CrcError:
        return with("CRC error");
    case core::MemberFailure::UnsafeName:
        return with("unsafe name skipped");
    case core::MemberFailure::NotExtracted:
        return with("not extracted");
    case core::MemberFailure::OutputRefused:
        return Shown(member.outputPath) + (member.problem == core::FileProblem::SymbolicLink
                                               ? " is a symbolic link; it was left alone"
                                               : " is not a regular file; it was left alone");
    case core::MemberFailure::NotPlaced:
        return "converted, but not put into the output folder: " +
               (member.nErrno != 0 ? ErrnoText(member.nErrno) : Shown(member.detail));
    case core::MemberFailure::Stopped:
        return archive.outcome == core::ArchiveOutcome::Stopped &&
                       archive.stoppedIn == core::JobPhase::Packing
                   ? "stopped before it was packed"
                   : "stopped before its conversion was done";
    }
    return "not converted";
}

std::string FileFailureText(const core::FileFailure& failure)
{
    return Shown(failure.detail);
}

// Why an archive was skipped, in words.
std::string SkipReason(const std::vector<std::string>& archives, const core::ArchiveReport& report)
{
    switch (report.problem)
    {
    case core::ArchiveProblem::NotReadable:
        return "cannot be read as an LHA archive" +
               (report.detail.empty() ? std::string() : " (" + Shown(report.detail) + ")");
    case core::ArchiveProblem::NoMember:
        return "holds no member";
    case core::ArchiveProblem::NoPrivateFolder:
        return "no private folder: " + FileFailureText(report.file);
    case core::ArchiveProblem::SameOutputArchive:
        return "its output archive " +
               Shown(core::MakeOutputArchiveName("", report.archivePath).substr(1)) +
               " is made from " + Shown(archives[report.sameAs]) + " in this run already";
    case core::ArchiveProblem::OutputArchiveBusy:
        return report.file.problem == core::FileProblem::Busy
                   ? "another run is writing " + Shown(report.packArchive)
                   : FileFailureText(report.file);
    case core::ArchiveProblem::None:
        break;
    }
    return "not handled";
}

const char* PhaseText(core::JobPhase phase)
{
    switch (phase)
    {
    case core::JobPhase::Extracting:
        return "the extraction";
    case core::JobPhase::Converting:
        return "the conversion";
    case core::JobPhase::Packing:
        return "the pack";
    }
    return "the job";
}

std::string DamageText(const core::ArchiveReport& report)
{
    std::string text = "the archive is damaged";
    if (report.damageOffsetKnown)
        text += " at offset " + std::to_string(report.damageOffset);
    if (!report.damageDetail.empty())
        text += ": " + Shown(report.damageDetail);
    return text;
}

// One line about an archive that is done.
std::string ArchiveLine(const std::vector<std::string>& archives, const core::ArchiveReport& report)
{
    std::ostringstream line;
    line << Shown(report.archivePath) << ": ";
    const std::size_t nConverted = report.ConvertedCount();
    switch (report.outcome)
    {
    case core::ArchiveOutcome::Converted:
        line << nConverted << " of " << report.members.size() << " members converted "
             << DirectionText(report.direction);
        if (report.packRan && report.packedFiles == 0 && report.packOk)
            line << ", nothing to pack";
        else if (report.packRan && !report.packOk)
            line << ", packing failed: " << Shown(report.packError);
        else if (report.packRan && report.packAddedToExisting)
            line << ", added to the existing archive " << Shown(report.packArchive)
                 << ", replacing " << report.packReplaced << " members";
        else if (report.packRan)
            line << ", packed into " << Shown(report.packArchive);
        if (report.damaged)
            line << "; " << DamageText(report);
        break;
    case core::ArchiveOutcome::Stopped:
        line << "stopped during " << PhaseText(report.stoppedIn)
             << "; nothing of it was written to the output folder";
        break;
    case core::ArchiveOutcome::Skipped:
        line << "skipped: " << SkipReason(archives, report);
        break;
    case core::ArchiveOutcome::EndedJob:
        line << "its first member " << Shown(report.firstMember)
             << " is neither a .qx3 nor a .qx2 file; the job ended here";
        break;
    case core::ArchiveOutcome::NotReached:
        line << "not started";
        break;
    }
    return line.str();
}

// The job's host on a terminal.
class CCliJobHost final : public core::CFileSystemJobHost
{
  public:
    CCliJobHost(std::vector<std::string> archives, std::string strOutput, bool bPack,
                unsigned nJobs)
        : m_archives(std::move(archives)), m_strOutput(std::move(strOutput)), m_bPack(bPack),
          m_bLive(LiveLineTerminal()), m_nJobs(nJobs), m_view(m_bLive)
    {
    }

    int GetCheckedArchivePaths(std::vector<std::string>& paths) override
    {
        paths = m_archives;
        return static_cast<int>(paths.size());
    }
    std::string GetOutputFolderText() override { return m_strOutput; }
    int GetArchiveOption() override { return m_bPack ? 1 : 0; }
    void ShowMessageBox(const std::string& strText, const std::string&) override
    {
        std::cerr << "tovra-cli: " << kCommand << ": " << strText << "\n";
    }
    void RunProgressDialog(core::CProgressRun& run) override
    {
        run.OnInitDialog(m_view);
        run.OnTimer(core::kProgressTimer);
    }
    // The pause after each archive belongs to the dialog program; a batch run does not wait.
    void Pause(unsigned) override {}
    bool ShouldStop() override { return InterruptRequested(); }
    core::IProgressView* JobProgressView() override
    {
        return m_bLive && m_nJobs == 1 ? &m_view : nullptr;
    }
    void OnArchiveDone(std::size_t nIndex, const core::ArchiveReport& report) override
    {
        (void)nIndex;
        m_view.Clear();
        std::cout << ArchiveLine(m_archives, report) << std::endl;
    }

  private:
    std::vector<std::string> m_archives;
    std::string m_strOutput;
    bool m_bPack;
    bool m_bLive;
    unsigned m_nJobs;
    CTerminalProgress m_view;
};

// The failures, one line each on stderr naming archive and member, and the counts on stdout.
void PrintSummary(const std::vector<std::string>& archives, const core::JobReport& report)
{
    if (report.outputFolder.Failed())
    {
        std::cerr << "tovra-cli: " << kCommand << ": " << FileFailureText(report.outputFolder)
                  << "\n";
        return;
    }
    const std::string prefix = std::string("tovra-cli: ") + kCommand + ": ";
    for (const core::ArchiveReport& archive : report.archives)
    {
        for (const core::MemberReport& member : archive.members)
        {
            if (!member.converted)
                std::cerr << prefix << Shown(archive.archivePath) << ": " << Shown(member.name)
                          << ": " << MemberReason(member, archive) << "\n";
        }
        if (archive.damaged)
            std::cerr << prefix << Shown(archive.archivePath) << ": " << DamageText(archive)
                      << "\n";
        if (archive.packRan && !archive.packOk)
            std::cerr << prefix << Shown(archive.packArchive)
                      << ": packing failed: " << Shown(archive.packError) << "\n";
        if (archive.outcome == core::ArchiveOutcome::Skipped)
            std::cerr << prefix << Shown(archive.archivePath) << ": "
                      << SkipReason(archives, archive) << "\n";
        if (archive.outcome == core::ArchiveOutcome::EndedJob)
            std::cerr << prefix << Shown(archive.archivePath) << ": its first member "
                      << Shown(archive.firstMember) << " is neither a .qx3 nor a .qx2 file\n";
    }
    std::size_t nNotReached = 0;
    for (const core::ArchiveReport& archive : report.archives)
        nNotReached += archive.outcome == core::ArchiveOutcome::NotReached ? 1 : 0;
    std::cout << "Summary: " << report.ConvertedCount() << " of " << report.MemberCount()
              << " members converted, " << report.FailedCount() << " failed; " << report.DoneCount()
              << " of " << report.archives.size() << " archives done";
    if (const std::size_t nDamaged = report.DamagedCount(); nDamaged != 0)
        std::cout << ", " << nDamaged << " damaged";
    if (const std::size_t nPacks = report.FailedPackCount(); nPacks != 0)
        std::cout << ", " << nPacks << (nPacks == 1 ? " pack" : " packs") << " failed";
    if (nNotReached != 0)
        std::cout << ", " << nNotReached << " not started";
    if (report.stopped)
        std::cout << "; stopped by the user";
    else if (report.endedEarly)
        std::cout << "; the job ended early";
    std::cout << std::endl;
}

// -o: an existing folder, looked up through the file layer, which takes the UTF-8 arguments as
// they are on every system (the validator of the option parser reads them in the system code page
// on Windows). The messages are the parser's own.
CLI::Validator ExistingFolder()
{
    return CLI::Validator(
        [](std::string& strPath) {
            const fs::Result<fs::FileInfo> info = fs::PathInfo(strPath);
            if (!info)
                return "Directory does not exist: " + strPath;
            if (info->kind != fs::FileKind::Folder)
                return "Directory is actually a file: " + strPath;
            return std::string();
        },
        "DIR");
}

// The CPUs this process may run on.
unsigned UsableCpus()
{
#if defined(_WIN32)
    // The processors of the process's affinity mask (its group's, on machines of more than 64).
    DWORD_PTR process = 0;
    DWORD_PTR system  = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0)
    {
        unsigned n = 0;
        for (; process != 0; process &= process - 1)
            ++n;
        return n;
    }
    const DWORD n = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return n > 0 ? static_cast<unsigned>(n) : 1u;
#else
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
    {
        const int n = CPU_COUNT(&set);
        if (n > 0)
            return static_cast<unsigned>(n);
    }
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<unsigned>(n) : 1u;
#endif
}

} // namespace

void AddRunCommand(CLI::App& app)
{
    CLI::App* pCommand = app.add_subcommand(
        kCommand, "Convert the members of each archive and, unless --no-pack, pack them into "
                  "qcv2_/qcv3_<name>.lzh in the output folder");
    auto pOutput   = std::make_shared<std::string>(".");
    auto pNoPack   = std::make_shared<bool>(false);
    auto pJobs     = std::make_shared<unsigned>(UsableCpus());
    auto pArchives = std::make_shared<std::vector<std::string>>();
    pCommand->add_option("-o,--output", *pOutput, "Output folder (default: the current folder)")
        ->check(ExistingFolder());
    pCommand->add_flag("--no-pack", *pNoPack, "Leave the converted files unpacked");
    pCommand
        ->add_option("-j,--jobs", *pJobs,
                     "Archives handled at once, and conversions side by side inside one "
                     "(default: the CPUs this process may use)")
        ->check(CLI::PositiveNumber);
    pCommand->add_option("ARCHIVE", *pArchives, "LHA archives (.lzh) of QX2 or QX3 members")
        ->required();
    pCommand->callback([pOutput, pNoPack, pJobs, pArchives] {
        std::unique_ptr<lha::IArchiver> pArchiver  = lha::MakeArchiver();
        std::unique_ptr<core::IConverter> pConvert = core::MakeLibraryConverter();
        CCliJobHost host(*pArchives, *pOutput, !*pNoPack, *pJobs);
        core::JobOptions options;
        options.bBatch = true;
        options.nJobs  = *pJobs;
        core::JobReport report;
        {
            // Through the summary too: a signal after the last safe point leaves the report whole.
            CInterruptGuard guard;
            report = core::RunConversionJob(host, *pArchiver, *pConvert, options);
            PrintSummary(*pArchives, report);
        }
        if (!report.AllConverted())
            throw CommandExit(kExitFailed);
    });
}

} // namespace tovra::cli
