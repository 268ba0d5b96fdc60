// tovra-cli list ARCHIVE
//
// The member names of an archive, one per line, in archive order (what the job takes its
// direction from: the first line).
#include "Commands.h"

#include "tovra/lha/IArchiver.h"

#include <iostream>
#include <memory>
#include <string>

namespace tovra::cli
{
namespace
{

const char* const kCommand = "list";

} // namespace

void AddListCommand(CLI::App& app)
{
    CLI::App* pCommand = app.add_subcommand(kCommand, "List the member names of an LHA archive, "
                                                      "one per line, in archive order");
    auto pArchive      = std::make_shared<std::string>();
    pCommand->add_option("ARCHIVE", *pArchive, "LHA archive (.lzh)")->required();
    pCommand->callback([pArchive] {
        std::unique_ptr<lha::IArchiver> pArchiver = lha::MakeArchiver();
        const lha::ArchiveHandle handle           = pArchiver->OpenArchive(*pArchive);
        if (!handle)
            Fail(kCommand, *pArchive + ": cannot be read as an LHA archive", kExitFailed);
        std::string strError;
        {
            lha::CArchiveCloser closer(*pArchiver, handle);
            lha::MemberInfo info;
            for (int r = pArchiver->FindFirst(handle, "*.*", info); r == 0;
                 r     = pArchiver->FindNext(handle, info))
                std::cout << info.name << "\n";
            strError = pArchiver->LastError(handle);
        }
        std::cout.flush();
        if (!strError.empty())
            Fail(kCommand, *pArchive + ": " + strError, kExitFailed);
    });
}

} // namespace tovra::cli
