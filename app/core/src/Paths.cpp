#include "tovra/core/Paths.h"

#include <cstdio>
#include <filesystem>
#include <string_view>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <cstdlib>
#endif

namespace tovra::core
{

namespace
{

#if defined(_WIN32)
// Both separators are the system's; paths are UTF-8 here, where 0x5C is never part of a character.
constexpr std::string_view kSeparators = "/\\";
#else
constexpr std::string_view kSeparators = "/";
#endif

// Where the folder part of strPath ends (the index just past it), 0 when there is none.
std::size_t FolderEnd(const std::string& strPath)
{
    const std::size_t slash = strPath.find_last_of(kSeparators);
    if (slash != std::string::npos)
        return slash + 1;
#if defined(_WIN32)
    // "D:name" is a name on drive D: without a folder.
    if (strPath.size() >= 2 && strPath[1] == ':' &&
        ((strPath[0] >= 'A' && strPath[0] <= 'Z') || (strPath[0] >= 'a' && strPath[0] <= 'z')))
        return 2;
#endif
    return 0;
}

} // namespace

PathParts SplitPath(const std::string& strPath)
{
    PathParts parts;
    const std::size_t end  = FolderEnd(strPath);
    parts.folder           = strPath.substr(0, end);
    const std::string last = strPath.substr(end);
    const std::size_t dot  = last.rfind('.');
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

std::string GetTemporaryFolder()
{
#if defined(_WIN32)
    // GetTempPathW: %TMP%, %TEMP%, %USERPROFILE% or the Windows folder, with a trailing separator.
    std::wstring buffer(MAX_PATH + 1, L'\0');
    DWORD n = ::GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n > buffer.size())
    {
        buffer.assign(n, L'\0');
        n = ::GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    }
    if (n == 0 || n > buffer.size())
        return {};
    buffer.resize(n);
    // "C:\" stays a root; "C:\Temp\" loses its separator like the POSIX folders below.
    if (buffer.size() > 3 && (buffer.back() == L'\\' || buffer.back() == L'/'))
        buffer.pop_back();
    const int size = ::WideCharToMultiByte(
        CP_UTF8, 0, buffer.data(), static_cast<int>(buffer.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, buffer.data(), static_cast<int>(buffer.size()),
                              text.data(), size, nullptr, nullptr);
    return text;
#else
    const char* tmp = std::getenv("TMPDIR");
    return (tmp && *tmp == '/') ? tmp : "/tmp";
#endif
}

bool RemovePath(const std::string& strPath)
{
#if defined(_WIN32)
    return ::_wremove(std::filesystem::u8path(strPath).c_str()) == 0;
#else
    return std::remove(strPath.c_str()) == 0;
#endif
}

} // namespace tovra::core
