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

// The system's steps of CFileLock::TryAcquire:
// - a name that can never be a lock file (a link, a folder) refused before any try;
Status CheckLockPath(const std::string& lockPath);
// - one try: opens or creates the lock file, checks that it is a regular file and locks it. An
//   error (ErrorKind::Busy when another process holds it), or a closed file when the try is to
//   be made again (its last holder is removing it; on the last try that is Busy too);
Result<CFile> OpenAndLock(const std::string& lockPath, bool bLastTry);
// - whether the locked file still has the name: its last holder may have removed it between our
//   open and our lock;
bool StillNamed(const CFile& file, const std::string& lockPath);
// - this process's id at the start of the file, for the reason of another's refusal;
void WriteHolder(const CFile& file);
// - the refusal, with the holder's pid from the file.
Error HeldLockError(const std::string& lockPath);

} // namespace tovra::fs
