// Member names: the split of a DOS path (Shift-JIS aware), wildcards and the same-name test.
#include "ReaderParts.h"

#include "tovra/text/Ascii.h"

namespace tovra::lha
{

// The part after the last of `separators`.
std::string LastComponent(const std::string& path, const char* separators)
{
    const std::size_t cut = path.find_last_of(separators);
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// A level 0/1 name field may hold a DOS path. Written on a Japanese system it is Shift-JIS, whose
// second bytes may be 0x5C ('\\'): those are not separators. Splits `path` at its last separator
// into a '/'-separated folder and the name.
void SplitDosPath(const std::string& path, bool bShiftJis, std::string& folder, std::string& name)
{
    std::size_t cut = std::string::npos;
    for (std::size_t i = 0; i < path.size(); ++i)
    {
        const auto byte = static_cast<unsigned char>(path[i]);
        if (bShiftJis && ((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC)) &&
            i + 1 < path.size())
        {
            ++i; // the second byte of a double-byte character
        }
        else if (byte == '\\' || byte == '/')
        {
            cut = i;
        }
    }
    if (cut == std::string::npos)
    {
        folder.clear();
        name = path;
        return;
    }
    folder = path.substr(0, cut);
    name   = path.substr(cut + 1);
    for (std::size_t i = 0; i < folder.size(); ++i)
    {
        const auto byte = static_cast<unsigned char>(folder[i]);
        if (bShiftJis && ((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC)))
        {
            ++i;
        }
        else if (byte == '\\')
        {
            folder[i] = '/';
        }
    }
}

// The OS ids of the systems whose archivers wrote Shift-JIS names: MS-DOS, Windows, Human68k,
// and the generic id.
bool WritesShiftJis(std::uint8_t osId)
{
    return osId == 'M' || osId == 'W' || osId == 'w' || osId == 'H' || osId == 0;
}

bool MatchWildcard(const std::string& pattern, const std::string& name)
{
    if (pattern == "*.*" || pattern == "*")
    {
        return true;
    }
    // Iterative match with one backtracking point: the last '*' seen.
    std::size_t p = 0, n = 0, star = std::string::npos, mark = 0;
    while (n < name.size())
    {
        if (p < pattern.size() && pattern[p] == '*')
        {
            star = p++;
            mark = n;
        }
        else if (p < pattern.size() &&
                 (pattern[p] == '?' || text::ToLower(pattern[p]) == text::ToLower(name[n])))
        {
            ++p;
            ++n;
        }
        else if (star != std::string::npos)
        {
            p = star + 1;
            n = ++mark;
        }
        else
        {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
    {
        ++p;
    }
    return p == pattern.size();
}

bool SameMemberName(const std::string& a, const std::string& b)
{
    return text::EqualsIgnoringCase(a, b);
}

} // namespace tovra::lha
