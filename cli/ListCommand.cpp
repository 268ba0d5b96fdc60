// tovra-cli list ARCHIVE
//
// The member names of an archive, one per line, in archive order (what the job takes its
// direction from: the first line), spelt as extraction here names their files: on Windows a
// Shift-JIS name comes out in UTF-8 like the rest of the output.
#include "Commands.h"

#include "tovra/lha/IArchiver.h"
#include "tovra/text/Display.h"

#include <iostream>
#include <memory>
#include <string>

namespace tovra::cli
{
namespace
{

const char* const kCommand = "list";

// A name or message as it may be printed: control bytes and direction marks escaped, so that a
// crafted member name cannot move the cursor or fake a line.
std::string Shown(const std::string& text)
{
    return text::EscapeForDisplay(text);
}

} // namespace

void AddListCommand(CLI::App& app)
{
    CLI::App* pCommand = app.add_subcommand(kCommand, "List the member names of an LHA archive, "
                                                      "one per line, in archive order");
    auto pArchive      = std::make_shared<std::string>();
    pCommand->add_option("ARCHIVE", *pArchive, "LHA archive (.lzh)")->required();
    pCommand->callback([pArchive] {
        std::unique_ptr<lha::IArchiver> pArchiver = lha::MakeArchiver();
        const lha::ListResult result              = pArchiver->List(*pArchive);
        if (!result.error.empty())
            Fail(kCommand, Shown(result.error), kExitFailed);
        for (const lha::MemberInfo& info : result.members)
            std::cout << Shown(lha::FileNameOfMember(info.name)) << "\n";
        std::cout.flush();
        if (result.damage)
            Fail(kCommand, Shown(*pArchive) + ": " + Shown(result.damage->reason), kExitFailed);
    });
}

} // namespace tovra::cli
