// tovra-cli convert [--type KEY] INPUT OUTPUT
//
// Converts one member file through libTovra. The direction comes from the input's extension (.qx2
// converts to QX3, .qx3 to QX2, case ignored); the file type from the input's name, which must end
// in vyn_<key>.qx2 or vyn_<key>.qx3 as in an archive, unless --type names it.
#include "Commands.h"

#include "tovra/filetypes/FileTypes.h"
#include "tovra/libTovra.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace tovra::cli
{
namespace
{

const char* const kCommand = "convert";

void RunConvert(const std::string& strType, const std::string& strInput,
                const std::string& strOutput)
{
    Format inputFormat = Format::Qx3;
    if (!FindFormat(strInput.c_str(), inputFormat))
    {
        Fail(kCommand,
             "cannot tell the direction of " + strInput + ": its name must end in .qx2 or .qx3",
             kExitUsage);
    }
    const Direction direction = DirectionFrom(inputFormat);
    int nFileType             = kNoFileType;
    if (!strType.empty())
    {
        nFileType = FindFileTypeByKey(strType.c_str());
    }
    else
    {
        nFileType = FindFileType(inputFormat, strInput.c_str());
        if (nFileType == kNoFileType)
        {
            Fail(kCommand,
                 "cannot tell the file type of " + strInput +
                     " from its name (vyn_<key>.qx2 or vyn_<key>.qx3); give --type",
                 kExitUsage);
        }
    }
    if (!HasConversion(nFileType, direction))
    {
        Fail(kCommand,
             std::string(FileTypeKey(nFileType)) + " files cannot be converted to " +
                 FormatName(OutputFormatOf(direction)) + ": " + strInput,
             kExitFailed);
    }

    // Reasons the library would only answer 0 to.
    struct stat inputStatus
    {
    };
    if (::stat(strInput.c_str(), &inputStatus) != 0)
    {
        Fail(kCommand, "cannot read " + strInput + ": " + std::strerror(errno), kExitFailed);
    }
    if (S_ISDIR(inputStatus.st_mode))
    {
        Fail(kCommand, "cannot read " + strInput + ": it is a folder", kExitFailed);
    }
    struct stat outputStatus
    {
    };
    if (::stat(strOutput.c_str(), &outputStatus) == 0 &&
        outputStatus.st_dev == inputStatus.st_dev && outputStatus.st_ino == inputStatus.st_ino)
    {
        Fail(kCommand, strInput + " and " + strOutput + " are the same file", kExitFailed);
    }

    const int nOk = direction == Direction::ToQx3
                        ? ConvertQx2ToQx3(nFileType, strOutput.c_str(), strInput.c_str())
                        : ConvertQx3ToQx2(nFileType, strInput.c_str(), strOutput.c_str());
    if (nOk == 0)
    {
        // The library tells no reason; what is left after the checks above is reading the input
        // or writing the output.
        Fail(kCommand,
             "converting " + strInput + " to " + strOutput +
                 " failed: the input could not be read or the output could not be written "
                 "(no incomplete output file was left)",
             kExitFailed);
    }
}

} // namespace

void AddConvertCommand(CLI::App& app)
{
    CLI::App* pCommand = app.add_subcommand(
        kCommand, "Convert one member file between QX2 and QX3 (direction from INPUT's extension)");
    auto pType  = std::make_shared<std::string>();
    auto pInput = std::make_shared<std::string>();
    auto pOut   = std::make_shared<std::string>();
    std::vector<std::string> keys;
    for (const FileTypeEntry& entry : FileTypeTable)
    {
        keys.emplace_back(entry.pszKey);
    }
    pCommand->add_option("--type", *pType, "file type key, when INPUT's name does not give it")
        ->check(CLI::IsMember(keys));
    pCommand->add_option("INPUT", *pInput, "member file to read (.qx2 or .qx3)")->required();
    pCommand->add_option("OUTPUT", *pOut, "file to write (created or replaced)")->required();
    pCommand->callback([pType, pInput, pOut]() { RunConvert(*pType, *pInput, *pOut); });
}

} // namespace tovra::cli
