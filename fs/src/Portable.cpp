// The parts of the file layer that are the same on every system: moving and ending the RAII
// objects, the frame of a commit, waiting for a lock. The system calls they rest on are in posix/
// and win/ (CAtomicFile::PutInPlace, CPrivateFolder::Remove, CFileLock::TryAcquire and Release,
// and Portable.h).
#include "Portable.h"

#include "tovra/fs/AtomicFile.h"
#include "tovra/fs/Folder.h"
#include "tovra/fs/Lock.h"
#include "tovra/text/Display.h"

#include <algorithm>
#include <thread>

namespace tovra::fs
{

// CAtomicFile

CAtomicFile::CAtomicFile(CAtomicFile&& other) noexcept
    : m_strTarget(std::move(other.m_strTarget)), m_strTempPath(std::move(other.m_strTempPath)),
      m_strFolder(std::move(other.m_strFolder)), m_file(std::move(other.m_file)),
      m_lock(std::move(other.m_lock)), m_options(other.m_options), m_bCommitted(other.m_bCommitted)
{
    // A moved-from string need not be empty, and an empty m_strTempPath is what marks an object
    // without a temporary file. Without this, the destructor of other could unlink the file that
    // now belongs to this object.
    other.m_strTempPath.clear();
}

CAtomicFile& CAtomicFile::operator=(CAtomicFile&& other) noexcept
{
    if (this != &other)
    {
        // Removes this object's own uncommitted file while its path is still known; once
        // overwritten, nothing here could find it again.
        Discard();
        m_strTarget   = std::move(other.m_strTarget);
        m_strTempPath = std::move(other.m_strTempPath);
        m_strFolder   = std::move(other.m_strFolder);
        m_file        = std::move(other.m_file);
        m_lock        = std::move(other.m_lock);
        m_options     = other.m_options;
        m_bCommitted  = other.m_bCommitted;
        other.m_strTempPath.clear();
    }
    return *this;
}

CAtomicFile::~CAtomicFile()
{
    Discard();
}

Status CAtomicFile::Commit()
{
    // Must come before the next test: a successful commit also empties m_strTempPath, and a
    // repeated call would otherwise be reported as discarded.
    if (m_bCommitted)
        return {};
    if (m_strTempPath.empty())
        return Error{ErrorKind::Other, 0,
                     "the new " + text::EscapeForDisplay(m_strTarget) + " was discarded"};
    if (Status placed = PutInPlace(); !placed)
    {
        // A failed commit is final: the temporary file goes, and a second Commit() ends in the
        // error above.
        Discard();
        return placed;
    }
    m_bCommitted = true;
    m_strTempPath.clear();
    m_lock.Close();
    // A failed folder sync is not reported, since the new file already stands under its name.
    if (m_options.bSync)
        SyncFolderAfterRename(m_strFolder);
    return {};
}

Status WriteFileAtomically(const std::string& path, std::string_view bytes,
                           AtomicFileOptions options)
{
    Result<CAtomicFile> file = CAtomicFile::Create(path, options);
    if (!file)
        return file.status();
    // On this return the destructor of file discards the temporary file, so the target is left as
    // it was. The error is built anew to name the path.
    if (Status written = file->File().WriteAll(bytes); !written)
        return SystemError("cannot write " + text::EscapeForDisplay(path), written.code());
    return file->Commit();
}

// CPrivateFolder

CPrivateFolder::CPrivateFolder(CPrivateFolder&& other) noexcept
    : m_strPath(std::move(other.m_strPath)), m_lock(std::move(other.m_lock))
{
    // Remove() takes an empty path to mean that there is nothing to delete; a path left here would
    // let other delete the folder just handed over.
    other.m_strPath.clear();
}

CPrivateFolder& CPrivateFolder::operator=(CPrivateFolder&& other) noexcept
{
    if (this != &other)
    {
        static_cast<void>(Remove());
        m_strPath = std::move(other.m_strPath);
        m_lock    = std::move(other.m_lock);
        other.m_strPath.clear();
    }
    return *this;
}

CPrivateFolder::~CPrivateFolder()
{
    static_cast<void>(Remove());
}

// CFileLock

Result<CFileLock> CFileLock::Acquire(const std::string& lockPath, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto pause          = std::chrono::milliseconds(2);
    for (;;)
    {
        Result<CFileLock> lock = TryAcquire(lockPath);
        // Only Busy is worth another try; success and other errors go straight back.
        if (lock.ok() || lock.kind() != ErrorKind::Busy)
            return lock;
        const auto now = std::chrono::steady_clock::now();
        // Tested after an attempt, so a timeout of zero still tries once.
        if (now >= deadline)
        {
            return Error{ErrorKind::TimedOut, TimedOutCode(),
                         lock.reason() + "; gave up after " + std::to_string(timeout.count()) +
                             " ms"};
        }
        // The pause doubles from 2 ms up to 100 ms but is cut to the time left. With a timeout of
        // 10 ms the sleeps are about 2, 4 and 4 ms, and the last attempt falls at the deadline.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(100));
    }
}

CFileLock& CFileLock::operator=(CFileLock&& other) noexcept
{
    if (this != &other)
    {
        // Lets go of the lock held so far before its path and file are replaced.
        Release();
        m_strPath = std::move(other.m_strPath);
        m_file    = std::move(other.m_file);
    }
    return *this;
}

} // namespace tovra::fs
