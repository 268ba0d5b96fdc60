// Helpers shared by the POSIX sources of the file layer.
#pragma once

#include "../TempNames.h"

#include "tovra/fs/File.h"
#include "tovra/fs/Result.h"

#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

namespace tovra::fs::posix
{

// A path as it may appear in a reason: control bytes escaped.
std::string Shown(std::string_view path);

// The folder part of `path` for system calls ("." when there is none) and the last name.
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);
// `path` with its last name replaced by `name` (kept relative when `path` has no folder part).
std::string Beside(const std::string& path, std::string_view name);

// The temporary names, the same on every system.
using fs::OwnedPrefix;
using fs::RandomSuffix;

// False only when no process of that pid exists (kill(pid, 0) reports ESRCH).
bool ProcessMayBeAlive(pid_t pid);

FileInfo ToFileInfo(const struct stat& st);

// Error from errno after a failed call: what + ": " + text.
Error LastError(const std::string& what);

} // namespace tovra::fs::posix
