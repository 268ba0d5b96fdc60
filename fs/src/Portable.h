// What the parts of the file layer that are the same on every system (Portable.cpp) ask of the
// system-call layer (posix/, win/).
#pragma once

#include "tovra/fs/File.h"
#include "tovra/fs/Result.h"

#include <string>
#include <string_view>

namespace tovra::fs
{

// Keeps the first failure: `first` takes `status` only while it is still a success.
void Note(Status& first, Status status);

// "a regular file", "a folder", ... for a message about a file of the wrong kind.
const char* KindText(FileKind kind);

// The system's error number for a wait that gave up (ETIMEDOUT, ERROR_TIMEOUT).
int TimedOutCode();

// After a file was renamed into `folder`: makes the new name durable where that is a step of its
// own (fsync of the folder on POSIX; Windows moves the file with write-through instead).
void SyncFolderAfterRename(const std::string& folder) noexcept;

// The refusal of a lock held by another process: `start` is the beginning of the lock file, where
// the holder wrote its pid; `code` the system's error number for a lock that is taken.
Error LockBusyError(const std::string& lockPath, std::string_view start, int code);

} // namespace tovra::fs
