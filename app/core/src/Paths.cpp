#include "tovra/core/Paths.h"

namespace tovra::core
{

PathParts SplitPath(const std::string& strPath)
{
    PathParts parts;
    const std::size_t slash = strPath.rfind('/');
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

static char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringAsciiCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    }
    return true;
}

} // namespace tovra::core
