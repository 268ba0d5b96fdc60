// tovra-cli pack [--method lh5|lh6|lh7] [--fast] ARCHIVE FILE...
//
// Adds copies of the files to an archive (made when missing; a member of the same name is
// replaced). The files stay where they are, unlike the job's pack, which moves them. The archive
// is written beside itself and renamed into place, so a failure or Ctrl-C leaves the old archive
// (or none) and never half of one. Every argument after the options is a name: none is read as a
// switch of the archiver.
#include "Commands.h"
#include "Interrupt.h"

#include "tovra/lha/IArchiver.h"
#include "tovra/text/Display.h"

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

// A name or message as it may be printed: control bytes and direction marks escaped, so that a
// crafted member name cannot move the cursor or fake a line.
std::string Shown(const std::string& text)
{
    return text::EscapeForDisplay(text);
}

} // namespace

void AddPackCommand(CLI::App& app)
{
    CLI::App* pCommand = app.add_subcommand(
        kCommand, "Add copies of files to an LHA archive (made when missing); the files stay");
    auto pMethod  = std::make_shared<std::string>("lh5");
    auto pRequest = std::make_shared<lha::PackRequest>();
    pCommand->add_option("--method", *pMethod, "Compression method (default lh5)")
        ->check(CLI::IsMember({"lh5", "lh6", "lh7"}));
    pCommand->add_flag("--fast", pRequest->fast,
                       "Compress about twice as fast, a few per cent larger (the lazy parse)");
    pCommand->add_option("ARCHIVE", pRequest->archive, "LHA archive (.lzh) to add to")->required();
    pCommand->add_option("FILE", pRequest->files, "Files to add")->required();
    pCommand->callback([pMethod, pRequest] {
        static const std::map<std::string, lha::Method> kMethods = {
            {"lh5", lha::Method::Lh5},
            {"lh6", lha::Method::Lh6},
            {"lh7", lha::Method::Lh7},
        };
        lha::PackRequest& request                 = *pRequest;
        request.method                            = kMethods.at(*pMethod);
        request.moveFiles                         = false;
        std::unique_ptr<lha::IArchiver> pArchiver = lha::MakeArchiver();
        lha::CommandHooks hooks;
        hooks.shouldStop = [] { return InterruptRequested(); };
        lha::CommandResult result;
        {
            CInterruptGuard guard;
            result = pArchiver->Pack(request, &hooks);
        }
        std::size_t nDone = 0;
        for (const lha::MemberOutcome& member : result.members)
        {
            if (member.status == lha::MemberStatus::Done)
                ++nDone;
            else
                std::cerr << "tovra-cli: " << kCommand << ": " << Shown(member.name) << ": "
                          << Shown(member.reason) << "\n";
        }
        if (!result.error.empty())
            Fail(kCommand, Shown(request.archive) + ": " + Shown(result.error), kExitFailed);
        std::cout << Shown(request.archive) << ": " << nDone << " file(s) added with -" << *pMethod
                  << "-" << std::endl;
        if (result.code != 0)
            throw CommandExit(kExitFailed);
    });
}

} // namespace tovra::cli
