// tovra-cli extract [--overwrite] ARCHIVE DIR
//
// The archiver's extraction: every member flat into DIR under its member name, with its safety
// rules (names that would leave DIR, links and folders are skipped; a member whose data fail their
// CRC is not kept; a member larger than the free space is not started). A file already in DIR
// under a member's name is replaced only with --overwrite; otherwise that member is skipped and
// reported. DIR is made when it does not exist.
#include "Commands.h"
#include "Interrupt.h"
#include "tovra/fs/Folder.h"

#include "tovra/lha/IArchiver.h"
#include "tovra/text/Display.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>

namespace tovra::cli
{
namespace
{

const char* const kCommand = "extract";

// A name or message as it may be printed: control bytes and direction marks escaped, so that a
// crafted member name cannot move the cursor or fake a line.
std::string Shown(const std::string& text)
{
    return text::EscapeForDisplay(text);
}

const char* StatusWord(lha::MemberStatus status)
{
    switch (status)
    {
    case lha::MemberStatus::CrcError:
        return "CRC error";
    case lha::MemberStatus::Stopped:
        return "stopped";
    case lha::MemberStatus::Failed:
        return "not extracted";
    default:
        return "skipped";
    }
}

} // namespace

void AddExtractCommand(CLI::App& app)
{
    CLI::App* pCommand = app.add_subcommand(kCommand, "Extract every member of an LHA archive "
                                                      "into a folder (made when missing)");
    auto pRequest      = std::make_shared<lha::ExtractRequest>();
    pCommand->add_option("ARCHIVE", pRequest->archive, "LHA archive (.lzh)")->required();
    pCommand->add_option("DIR", pRequest->folder, "Folder to extract into")->required();
    pCommand->add_flag("--overwrite", pRequest->overwrite,
                       "Replace files in DIR that have a member's name");
    pCommand->callback([pRequest] {
        const lha::ExtractRequest& request = *pRequest;
        if (const fs::Status made = fs::MakeFolders(request.folder); !made)
            Fail(kCommand, Shown(request.folder) + ": " + Shown(made.reason()), kExitFailed);
        std::unique_ptr<lha::IArchiver> pArchiver = lha::MakeArchiver();
        lha::CommandHooks hooks;
        hooks.shouldStop = [] { return InterruptRequested(); };
        lha::CommandResult result;
        {
            CInterruptGuard guard;
            result = pArchiver->Extract(request, &hooks);
        }
        std::size_t nDone = 0;
        for (const lha::MemberOutcome& member : result.members)
        {
            if (member.status == lha::MemberStatus::Done)
                ++nDone;
            else
                std::cerr << "tovra-cli: " << kCommand << ": " << Shown(request.archive) << ": "
                          << Shown(lha::FileNameOfMember(member.name)) << ": "
                          << StatusWord(member.status) << ": " << Shown(member.reason) << "\n";
        }
        if (!result.error.empty() && result.members.empty())
            Fail(kCommand, Shown(request.archive) + ": " + Shown(result.error), kExitFailed);
        std::cout << Shown(request.archive) << ": " << nDone << " of " << result.members.size()
                  << " members extracted into " << Shown(request.folder) << std::endl;
        if (!result.error.empty())
            Fail(kCommand, Shown(result.error), kExitFailed);
        if (result.code != 0)
            throw CommandExit(kExitFailed);
    });
}

} // namespace tovra::cli
