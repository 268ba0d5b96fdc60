// The names the layer gives its temporary files and private folders, the same on every system:
// a prefix, the owner's process id, and six random characters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovra::fs
{

// This process's id (defined once per system).
std::uint64_t CurrentProcessId();

// Six random characters of [A-Za-z0-9] for temporary names.
std::string RandomSuffix();

// "<prefix><pid>-" for this process.
std::string OwnedPrefix(std::string_view prefix);

// A name that RemoveStalePrivateFolders() looks at: "<prefix><pid>-<rest>" is a private folder,
// "<prefix>tmp-<pid>-<rest>" a temporary file.
struct StaleName
{
    std::uint64_t owner = 0; // the process id, never 0
    bool bTempFile      = false;
};

// The owner and kind of `name`, or nothing when it is no such name.
std::optional<StaleName> ParseStaleName(std::string_view name, std::string_view prefix);

} // namespace tovra::fs
