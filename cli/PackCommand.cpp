// tovra-cli pack [--method lh5|lh6|lh7] ARCHIVE FILE...
//
// Adds copies of the files to an archive (made when missing; a member of the same name is
// replaced). The files stay where they are, unlike the job's pack, which moves them. The archive
// is written beside itself and renamed into place, so a failure or Ctrl-C leaves the old archive
// (or none) and never half of one.
#include "Commands.h"
#include "Interrupt.h"

#include "tovra/lha/IArchiver.h"

#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tovra::cli
{
namespace
{

const char* const kCommand = "pack";

} // namespace

void AddPackCommand(CLI::App& app)
{
    CLI::App* pCommand = app.add_subcommand(
        kCommand, "Add copies of files to an LHA archive (made when missing); the files stay");
    auto pMethod  = std::make_shared<std::string>("lh5");
    auto pArchive = std::make_shared<std::string>();
    auto pFiles   = std::make_shared<std::vector<std::string>>();
    pCommand->add_option("--method", *pMethod, "Compression method (default lh5)")
        ->check(CLI::IsMember({"lh5", "lh6", "lh7"}));
    pCommand->add_option("ARCHIVE", *pArchive, "LHA archive (.lzh) to add to")->required();
    pCommand->add_option("FILE", *pFiles, "Files to add")->required();
    pCommand->callback([pMethod, pArchive, pFiles] {
        std::unique_ptr<lha::IArchiver> pArchiver = lha::MakeArchiver();
        std::vector<std::string> args             = {"a", "-" + *pMethod, *pArchive};
        args.insert(args.end(), pFiles->begin(), pFiles->end());
        lha::CommandHooks hooks;
        hooks.shouldStop = [] { return InterruptRequested(); };
        lha::CommandResult result;
        {
            CInterruptGuard guard;
            result = pArchiver->RunCommand(args, &hooks);
        }
        std::size_t nDone = 0;
        for (const lha::MemberOutcome& member : result.members)
        {
            if (member.status == lha::MemberStatus::Done)
                ++nDone;
            else
                std::cerr << "tovra-cli: " << kCommand << ": " << member.name << ": "
                          << member.reason << "\n";
        }
        if (!result.error.empty())
            Fail(kCommand, *pArchive + ": " + result.error, kExitFailed);
        std::cout << *pArchive << ": " << nDone << " file(s) added with -" << *pMethod << "-"
                  << std::endl;
        if (result.code != 0)
            throw CommandExit(kExitFailed);
    });
}

} // namespace tovra::cli
