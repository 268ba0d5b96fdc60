// What the parts of the file layer that are the same on every system (Portable.cpp) ask of the
// system-call layer (posix/, win/).
#pragma once

#include <string>

namespace tovra::fs
{

// The system's error number for a wait that gave up (ETIMEDOUT, ERROR_TIMEOUT).
int TimedOutCode();

// After a file was renamed into `folder`: makes the new name durable where that is a step of its
// own (fsync of the folder on POSIX; Windows moves the file with write-through instead).
void SyncFolderAfterRename(const std::string& folder) noexcept;

} // namespace tovra::fs
