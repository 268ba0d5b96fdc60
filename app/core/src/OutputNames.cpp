/*
 * Derives conversion directions and output names from names alone, by case-sensitive text search,
 * without opening a file.
 */
#include "tovra/core/OutputNames.h"

#include "tovra/core/Paths.h"

namespace tovra::core
{

namespace
{

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos)
    {
        text.replace(pos, from.size(), to);
        // Steps past the inserted text, so a replacement is never searched again.
        pos += to.size();
    }
}

} // namespace

// The match may be anywhere in the name, and ".qx3" wins when both occur.
int DirectionFromName(const std::string& strName)
{
    if (strName.find(".qx3") != std::string::npos)
        return 0;
    if (strName.find(".qx2") != std::string::npos)
        return 1;
    return -1;
}

std::string MakeOutputName(const std::string& strName, int nDirection)
{
    std::string name = strName;
    if (nDirection != 0)
        ReplaceAll(name, ".qx2", ".qx3");
    else
        ReplaceAll(name, ".qx3", ".qx2");
    return name;
}

std::string MakeOutputArchiveName(const std::string& strOutputFolder,
                                  const std::string& strArchivePath)
{
    std::string base         = SplitPath(strArchivePath).base;
    const std::string before = base;
    // "in/qx3_song.lzh" gives "out/qcv3_song.lzh", while "in/song.lzh" gives "out/qcv2_song.lzh".
    ReplaceAll(base, "qx3_", "");
    const char* digit = base != before ? "3" : "2";
    return strOutputFolder + "/qcv" + digit + "_" + base + ".lzh";
}

} // namespace tovra::core
