// Helpers shared by the Windows sources of the file layer.
#pragma once

#include "../TempNames.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "tovra/fs/File.h"
#include "tovra/fs/Result.h"

#include <string>
#include <string_view>

namespace tovra::fs::win
{

// A narrow path as the layer takes it (UTF-8; bytes that are not UTF-8 are read in the system code
// page, so a caller holding CP932 text still reaches its file) as the wide path the system wants.
std::wstring Widen(std::string_view path);
// A wide text as UTF-8.
std::string Narrow(std::wstring_view text);

// A path as it may appear in a reason: control bytes escaped.
std::string Shown(std::string_view path);

// The folder part of `path` ("." when there is none), with '/' and '\' both separators.
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);
std::string Beside(const std::string& path, std::string_view name);
// `folder` + the separator + `name`.
std::string Join(const std::string& folder, std::string_view name);

// The temporary names, the same on every system.
using fs::OwnedPrefix;
using fs::RandomSuffix;
// False only when no process of that id exists.
bool ProcessMayBeAlive(unsigned long pid);

// Error from GetLastError() after a failed call: what + ": " + text.
Error LastError(const std::string& what);

FileInfo InfoOfHandle(HANDLE handle, bool bLinkItself, bool& bOk, DWORD& error);

// Seconds since 1970 from a FILETIME.
std::int64_t UnixSeconds(const FILETIME& time);

} // namespace tovra::fs::win
