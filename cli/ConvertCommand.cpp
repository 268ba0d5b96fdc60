// tovra-cli convert [--type KEY] INPUT OUTPUT
//
// Converts one member file through libTovra. The direction comes from the input's extension (.qx2
// converts to QX3, .qx3 to QX2, case ignored); the file type from the input's name, which must end
// in vyn_<key>.qx2 or vyn_<key>.qx3 as in an archive, unless --type names it.
#include "Commands.h"

#include "tovra/libTovra.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace tovra::cli
{
namespace
{

const char* const kCommand = "convert";

// The file type keys in file type index order (the order of libTovra's interface).
constexpr std::array<const char*, 15> kFileTypeKeys = {
    "kis",  "kyu", "ket5", "ket",  "syu",  "den1", "den2", "sei1",
    "sei2", "ods", "kod",  "com1", "tok1", "tok2", "uma",
};
constexpr int kKet5 = 2;

enum class Direction
{
    Unknown,
    ToQx2,
    ToQx3,
};

std::string Lower(std::string strText)
{
    for (char& c : strText)
    {
        if (c >= 'A' && c <= 'Z')
        {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return strText;
}

bool EndsWith(const std::string& strText, const std::string& strTail)
{
    return strText.size() >= strTail.size() &&
           strText.compare(strText.size() - strTail.size(), strTail.size(), strTail) == 0;
}

Direction DirectionOf(const std::string& strInput)
{
    const std::string strLower = Lower(strInput);
    if (EndsWith(strLower, ".qx2"))
    {
        return Direction::ToQx3;
    }
    if (EndsWith(strLower, ".qx3"))
    {
        return Direction::ToQx2;
    }
    return Direction::Unknown;
}

// The type whose member name of the input's format ends the input path, as libTovra finds it.
int FileTypeFromName(const std::string& strInput, Direction direction)
{
    const std::string strLower = Lower(strInput);
    const char* pszExtension   = direction == Direction::ToQx3 ? ".qx2" : ".qx3";
    for (std::size_t i = 0; i < kFileTypeKeys.size(); ++i)
    {
        if (EndsWith(strLower, std::string("vyn_") + kFileTypeKeys[i] + pszExtension))
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int FileTypeFromKey(const std::string& strKey)
{
    for (std::size_t i = 0; i < kFileTypeKeys.size(); ++i)
    {
        if (strKey == kFileTypeKeys[i])
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void RunConvert(const std::string& strType, const std::string& strInput,
                const std::string& strOutput)
{
    const Direction direction = DirectionOf(strInput);
    if (direction == Direction::Unknown)
    {
        Fail(kCommand,
             "cannot tell the direction of " + strInput + ": its name must end in .qx2 or .qx3",
             kExitUsage);
    }
    int nFileType = -1;
    if (!strType.empty())
    {
        nFileType = FileTypeFromKey(strType);
    }
    else
    {
        nFileType = FileTypeFromName(strInput, direction);
        if (nFileType < 0)
        {
            Fail(kCommand,
                 "cannot tell the file type of " + strInput +
                     " from its name (vyn_<key>.qx2 or vyn_<key>.qx3); give --type",
                 kExitUsage);
        }
    }
    if (nFileType == kKet5 && direction == Direction::ToQx3)
    {
        Fail(kCommand, "ket5 files cannot be converted to QX3: " + strInput, kExitFailed);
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
    std::vector<std::string> keys(kFileTypeKeys.begin(), kFileTypeKeys.end());
    pCommand->add_option("--type", *pType, "file type key, when INPUT's name does not give it")
        ->check(CLI::IsMember(keys));
    pCommand->add_option("INPUT", *pInput, "member file to read (.qx2 or .qx3)")->required();
    pCommand->add_option("OUTPUT", *pOut, "file to write (created or replaced)")->required();
    pCommand->callback([pType, pInput, pOut]() { RunConvert(*pType, *pInput, *pOut); });
}

} // namespace tovra::cli
