#include "tovra/core/Paths.h"

namespace tovra::core
{

PathParts SplitPath(const std::string& strPath)
{
    PathParts parts;
#if defined(_WIN32)
    // "D:" and either separator end the folder part there.
    const std::size_t slash = strPath.find_last_of("/\\:");
#else
    const std::size_t slash = strPath.rfind('/');
#endif
    std::string last;
    if (slash == std::string::npos)
    {
        last = strPath;
    }
    else
    {
        parts.folder = strPath.substr(0, slash + 1);
        last         = strPath.substr(slash + 1);
    }
    const std::size_t dot = last.rfind('.');
    if (dot == std::string::npos)
    {
        parts.base = last;
    }
    else
    {
        parts.base = last.substr(0, dot);
        parts.ext  = last.substr(dot);
    }
    return parts;
}

std::string GetFolderOfPath(const std::string& strPath)
{
    return SplitPath(strPath).folder;
}

} // namespace tovra::core
