// The names the layer gives its temporary files and private folders, the same on every system:
// a prefix, the owner's process id, and six random characters.
#pragma once

#include <cstdint>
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

} // namespace tovra::fs
