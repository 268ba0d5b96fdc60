// tovra-cli extract ARCHIVE DIR
//
// The archiver's extraction: every member flat into DIR under its member name, with its safety
// rules (names that would leave DIR, links and folders are skipped; a member whose data fail their
// CRC is not kept). DIR is made when it does not exist.
#include "Commands.h"
#include "Interrupt.h"

#include "tovra/lha/IArchiver.h"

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

} // namespace

void AddExtractCommand(CLI::App& app)
{
    CLI::App* pCommand = app.add_subcommand(kCommand, "Extract every member of an LHA archive "
                                                      "into a folder (made when missing)");
    auto pArchive      = std::make_shared<std::string>();
    auto pFolder       = std::make_shared<std::string>();
    pCommand->add_option("ARCHIVE", *pArchive, "LHA archive (.lzh)")->required();
    pCommand->add_option("DIR", *pFolder, "Folder to extract into")->required();
    pCommand->callback([pArchive, pFolder] {
        std::error_code ec;
        std::filesystem::create_directories(*pFolder, ec);
        if (ec)
            Fail(kCommand, *pFolder + ": " + ec.message(), kExitFailed);
        std::unique_ptr<lha::IArchiver> pArchiver = lha::MakeArchiver();
        lha::CommandHooks hooks;
        hooks.shouldStop = [] { return InterruptRequested(); };
        lha::CommandResult result;
        {
            CInterruptGuard guard;
            result = pArchiver->RunCommand({"e", *pArchive, *pFolder, "*.*"}, &hooks);
        }
        std::size_t nDone = 0;
        for (const lha::MemberOutcome& member : result.members)
        {
            if (member.status == lha::MemberStatus::Done)
                ++nDone;
            else
                std::cerr << "tovra-cli: " << kCommand << ": " << *pArchive << ": " << member.name
                          << ": " << member.reason << "\n";
        }
        if (!result.error.empty() && result.members.empty())
            Fail(kCommand, *pArchive + ": " + result.error, kExitFailed);
        std::cout << *pArchive << ": " << nDone << " of " << result.members.size()
                  << " members extracted into " << *pFolder << std::endl;
        if (!result.error.empty())
            Fail(kCommand, *pArchive + ": " + result.error, kExitFailed);
        if (result.code != 0)
            throw CommandExit(kExitFailed);
    });
}

} // namespace tovra::cli
