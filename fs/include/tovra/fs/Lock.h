// Advisory locks between processes: one lock file per thing guarded.
//
//   auto lock = fs::CFileLock::TryAcquire(fs::CFileLock::LockPathFor("/out/qcv2_a.lzh"));
//   if (!lock) return lock.status();  // ErrorKind::Busy: another run holds it
//
// The lock file holds the owner's pid as text (for people; the lock itself is the flock). It is
// removed on release; a process waiting on the removed file notices and locks the new one instead,
// so two holders can never each believe they own the lock.
#pragma once

#include "tovra/fs/File.h"
#include "tovra/fs/Result.h"

#include <chrono>
#include <string>

namespace tovra::fs
{

class CFileLock
{
  public:
    // "<target>.lock".
    [[nodiscard]] static std::string LockPathFor(const std::string& target);

    // Takes the lock or fails at once: ErrorKind::Busy when another holder has it.
    static Result<CFileLock> TryAcquire(const std::string& lockPath);
    // Waits up to `timeout` for the lock: ErrorKind::TimedOut when it stays taken.
    static Result<CFileLock> Acquire(const std::string& lockPath,
                                     std::chrono::milliseconds timeout);

    CFileLock(CFileLock&& other) noexcept = default;
    CFileLock& operator=(CFileLock&& other) noexcept;
    CFileLock(const CFileLock&)            = delete;
    CFileLock& operator=(const CFileLock&) = delete;
    ~CFileLock() { Release(); }

    [[nodiscard]] bool IsHeld() const { return m_file.IsOpen(); }
    [[nodiscard]] const std::string& Path() const { return m_strPath; }
    // Removes the lock file and lets the lock go. Idempotent.
    void Release() noexcept;

  private:
    CFileLock() = default;
    std::string m_strPath;
    CFile m_file;
};

} // namespace tovra::fs
