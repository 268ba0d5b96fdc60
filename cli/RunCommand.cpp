// tovra-cli run [-o DIR] [--no-pack] ARCHIVE...
//
// The conversion job of the dialog program over the archives named on the command line: the same
// core, the same names, the same report. On a terminal a live line shows the archive (i of n), the
// file bar and the line bar; otherwise one line per archive is written. A summary follows; the
// exit status is 0 when every member of every archive was converted (and packed), 1 otherwise.
// Ctrl-C stops the job cleanly at its next safe point.
#include "Commands.h"
#include "Interrupt.h"

#include "tovra/core/ConversionJob.h"
#include "tovra/core/Paths.h"
#include "tovra/core/ProgressRun.h"
#include "tovra/lha/IArchiver.h"
#include "tovra/platform/window_messages.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace tovra::cli
{
namespace
{

const char* const kCommand = "run";
constexpr int kBarWidth    = 20;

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

// The live line on a terminal: redrawn only when something it shows changes, so a file of a
// million lines costs a hundred redraws, not a million.
class CTerminalProgress final : public core::IProgressView
{
  public:
    CTerminalProgress(bool bLive, bool bPack) : m_bLive(bLive), m_bPack(bPack) {}

    void BeginArchive(std::size_t nIndex, std::size_t nCount, const std::string& strPath)
    {
        m_strArchive = "[" + std::to_string(nIndex + 1) + "/" + std::to_string(nCount) + "] " +
                       BaseName(strPath);
        m_strFile.clear();
        m_strPhase = "extracting";
        m_nFileBar = 0;
        m_nLineBar = 0;
        Draw();
    }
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

    void SetBarRange(int, int, int) override { m_strPhase = "converting"; }
    void SetBarPosition(int nBarId, int nPosition) override
    {
        int& nBar = nBarId == core::kIdFileBar ? m_nFileBar : m_nLineBar;
        if (nBar != nPosition)
        {
            nBar = nPosition;
            Draw();
        }
    }
    void SetText(int nTextId, const std::string& strText) override
    {
        if (nTextId == core::kIdFileText)
        {
            m_strFile = BaseName(strText);
            Draw();
        }
    }
    void PumpWaitingMessages() override {}
    void EndDialog(int) override
    {
        m_strPhase = m_bPack ? "packing" : "";
        m_strFile.clear();
        Draw();
    }

  private:
    void Draw()
    {
        if (!m_bLive)
            return;
        std::string line = m_strArchive + "  files " + Bar(m_nFileBar) + " " +
                           std::to_string(m_nFileBar) + "%  lines " + Bar(m_nLineBar) + " " +
                           std::to_string(m_nLineBar) + "%  " + m_strPhase + " " + m_strFile;
        if (line.size() > 150)
            line.resize(150);
        std::fputs(("\r\033[K" + line).c_str(), stdout);
        std::fflush(stdout);
        m_bDrawn = true;
    }

    bool m_bLive;
    bool m_bPack;
    bool m_bDrawn = false;
    std::string m_strPhase;
    std::string m_strArchive;
    std::string m_strFile;
    int m_nFileBar = 0;
    int m_nLineBar = 0;
};

const char* DirectionText(int nDirection)
{
    return nDirection == 1 ? "to QX3" : (nDirection == 0 ? "to QX2" : "");
}

// One line about an archive that is done.
std::string ArchiveLine(const core::ArchiveReport& report)
{
    std::ostringstream line;
    line << report.archivePath << ": ";
    std::size_t nConverted = 0;
    for (const core::MemberReport& member : report.members)
        nConverted += member.converted ? 1 : 0;
    switch (report.outcome)
    {
    case core::ArchiveOutcome::Converted:
        line << nConverted << " of " << report.members.size() << " members converted "
             << DirectionText(report.direction);
        if (report.packRan && report.packedFiles == 0 && report.packOk)
            line << ", nothing to pack";
        else if (report.packRan)
            line << (report.packOk ? ", packed into " + report.packArchive
                                   : ", packing failed: " + report.packError);
        break;
    case core::ArchiveOutcome::Stopped:
        line << report.reason;
        if (!report.members.empty())
            line << "; " << nConverted << " of " << report.members.size() << " members converted "
                 << DirectionText(report.direction);
        break;
    case core::ArchiveOutcome::Skipped:
        line << "skipped: " << report.reason;
        break;
    case core::ArchiveOutcome::EndedJob:
    case core::ArchiveOutcome::NotReached:
        line << report.reason;
        break;
    }
    return line.str();
}

// The job's host on a terminal.
class CCliJobHost final : public core::CFileSystemJobHost
{
  public:
    CCliJobHost(std::vector<std::string> archives, std::string strOutput, bool bPack)
        : m_archives(std::move(archives)), m_strOutput(std::move(strOutput)), m_bPack(bPack),
          m_view(::isatty(STDOUT_FILENO) != 0, bPack)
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
    void Pause(unsigned nMilliseconds) override
    {
        if (!InterruptRequested())
            core::CFileSystemJobHost::Pause(nMilliseconds);
    }
    bool ShouldStop() override { return InterruptRequested(); }
    void OnArchiveBegin(std::size_t nIndex, std::size_t nCount, const std::string& strPath) override
    {
        m_view.BeginArchive(nIndex, nCount, strPath);
    }
    void OnArchiveDone(std::size_t, const core::ArchiveReport& report) override
    {
        m_view.Clear();
        std::cout << ArchiveLine(report) << std::endl;
    }

  private:
    std::vector<std::string> m_archives;
    std::string m_strOutput;
    bool m_bPack;
    CTerminalProgress m_view;
};

// The failures, one line each on stderr naming archive and member, and the counts on stdout.
void PrintSummary(const core::JobReport& report)
{
    std::size_t nMembers = 0;
    for (const core::ArchiveReport& archive : report.archives)
    {
        nMembers += archive.members.size();
        for (const core::MemberReport& member : archive.members)
        {
            if (!member.converted)
                std::cerr << "tovra-cli: " << kCommand << ": " << archive.archivePath << ": "
                          << member.name << ": " << member.reason << "\n";
        }
        if (archive.packRan && !archive.packOk)
            std::cerr << "tovra-cli: " << kCommand << ": " << archive.packArchive
                      << ": packing failed: " << archive.packError << "\n";
        if (archive.outcome == core::ArchiveOutcome::Skipped ||
            archive.outcome == core::ArchiveOutcome::EndedJob)
            std::cerr << "tovra-cli: " << kCommand << ": " << archive.archivePath << ": "
                      << archive.reason << "\n";
    }
    std::size_t nDone       = 0;
    std::size_t nNotReached = 0;
    for (const core::ArchiveReport& archive : report.archives)
    {
        nDone += archive.outcome == core::ArchiveOutcome::Converted ? 1 : 0;
        nNotReached += archive.outcome == core::ArchiveOutcome::NotReached ? 1 : 0;
    }
    std::cout << "Summary: " << report.ConvertedCount() << " of " << nMembers
              << " members converted, " << report.FailedCount() << " failed; " << nDone << " of "
              << report.archives.size() << " archives done";
    if (nNotReached != 0)
        std::cout << ", " << nNotReached << " not started";
    if (report.stopped)
        std::cout << "; stopped by the user";
    else if (report.endedEarly)
        std::cout << "; the job ended early";
    std::cout << std::endl;
}

} // namespace

void AddRunCommand(CLI::App& app)
{
    CLI::App* pCommand = app.add_subcommand(
        kCommand,
        "Convert the members of each archive into the output folder and, unless --no-pack, "
        "move them into qcv2_/qcv3_<name>.lzh there");
    auto pOutput   = std::make_shared<std::string>(".");
    auto pNoPack   = std::make_shared<bool>(false);
    auto pArchives = std::make_shared<std::vector<std::string>>();
    pCommand->add_option("-o,--output", *pOutput, "Output folder (default: the current folder)")
        ->check(CLI::ExistingDirectory);
    pCommand->add_flag("--no-pack", *pNoPack, "Leave the converted files unpacked");
    pCommand->add_option("ARCHIVE", *pArchives, "LHA archives (.lzh) of QX2 or QX3 members")
        ->required();
    pCommand->callback([pOutput, pNoPack, pArchives] {
        std::unique_ptr<lha::IArchiver> pArchiver  = lha::MakeArchiver();
        std::unique_ptr<core::IConverter> pConvert = core::MakeLibraryConverter();
        CCliJobHost host(*pArchives, *pOutput, !*pNoPack);
        core::JobReport report;
        {
            CInterruptGuard guard;
            report = core::RunConversionJob(host, *pArchiver, *pConvert);
        }
        PrintSummary(report);
        if (!report.AllConverted())
            throw CommandExit(kExitFailed);
    });
}

} // namespace tovra::cli
