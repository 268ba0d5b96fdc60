// The job's real file operations, through the file layer.
#include "tovra/core/JobHost.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <system_error>

#include "tovra/core/Paths.h"
#include "tovra/fs/FileSystem.h"
#include "tovra/platform/window_messages.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#endif

namespace tovra::core
{

namespace
{

FileProblem ProblemOf(fs::ErrorKind kind)
{
    switch (kind)
    {
    case fs::ErrorKind::NotFound:
        return FileProblem::NotFound;
    case fs::ErrorKind::NotAFolder:
        return FileProblem::NotAFolder;
    case fs::ErrorKind::AccessDenied:
        return FileProblem::AccessDenied;
    case fs::ErrorKind::NoSpace:
        return FileProblem::NoSpace;
    case fs::ErrorKind::SymbolicLink:
        return FileProblem::SymbolicLink;
    case fs::ErrorKind::NotRegularFile:
        return FileProblem::NotRegularFile;
    case fs::ErrorKind::Busy:
    case fs::ErrorKind::TimedOut:
        return FileProblem::Busy;
    case fs::ErrorKind::Exists:
    case fs::ErrorKind::Other:
        break;
    }
    return FileProblem::Other;
}

FileFailure FailureOf(const fs::Error& error)
{
    return {ProblemOf(error.kind), error.code, error.reason};
}

// "qcv2_<name>.lzh.lock" or "qcv3_<name>.lzh.lock": the lock file of an output archive.
bool IsOutputArchiveLock(const std::string& strName)
{
    const std::string tail = ".lzh.lock";
    return strName.size() > 5 + tail.size() &&
           (strName.rfind("qcv2_", 0) == 0 || strName.rfind("qcv3_", 0) == 0) &&
           strName.compare(strName.size() - tail.size(), tail.size(), tail) == 0;
}

// Entries of a folder; empty when it cannot be read.
std::vector<std::string> EntriesOf(const std::string& strFolder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator
             it(std::filesystem::u8path(strFolder.empty() ? "." : strFolder), error),
         end;
         !error && it != end; it.increment(error))
        names.push_back(it->path().filename().u8string());
    return names;
}

} // namespace

struct CFileSystemJobHost::Held
{
    std::map<std::string, fs::CPrivateFolder> folders; // by path
    std::map<std::string, fs::CFileLock> locks;        // by output archive
};

CFileSystemJobHost::CFileSystemJobHost() : m_pHeld(std::make_unique<Held>()) {}

CFileSystemJobHost::~CFileSystemJobHost() = default;

bool CFileSystemJobHost::DeleteFile(const std::string& strPath)
{
    return RemovePath(strPath);
}

FileFailure CFileSystemJobHost::CheckOutputFolder(const std::string& strFolder)
{
    const fs::Status status = fs::CheckFolderWritable(strFolder);
    return status ? FileFailure{} : FailureOf(status.error());
}

void CFileSystemJobHost::RemoveStaleFiles(const std::string& strFolder)
{
    // Private folders and temporary files (the archiver's temporary archive and the extracted
    // members among them) whose owner is gone; what cannot be removed stays for the next run.
    // Nothing else is ours to remove: a name of any other form is the user's.
    static_cast<void>(fs::RemoveStalePrivateFolders(strFolder));
    // Lock files of output archives that no run holds: taking the lock proves it is free, and
    // letting it go removes the file.
    const std::string folder =
        strFolder.empty() || strFolder.back() == '/' ? strFolder : strFolder + "/";
    for (const std::string& name : EntriesOf(strFolder))
    {
        if (!IsOutputArchiveLock(name))
            continue;
        const std::string archive = name.substr(0, name.size() - 5);
        if (auto lock = fs::CFileLock::TryAcquire(fs::CFileLock::LockPathFor(folder + archive)))
            lock->Release();
    }
}

std::string CFileSystemJobHost::MakePrivateFolder(const std::string& strNearFolder,
                                                  bool bElsewhereToo, FileFailure& failure)
{
    auto folder = fs::CPrivateFolder::Create(strNearFolder);
    // Else in the system's temporary folder ($TMPDIR, /tmp; GetTempPathW on Windows).
    const std::string temporary = bElsewhereToo && !folder ? GetTemporaryFolder() : std::string();
    if (!folder && !temporary.empty())
    {
        failure = FailureOf(folder.error());
        static_cast<void>(fs::RemoveStalePrivateFolders(temporary));
        folder = fs::CPrivateFolder::Create(temporary);
    }
    if (!folder)
    {
        if (!failure.Failed())
            failure = FailureOf(folder.error());
        return {};
    }
    failure                   = {};
    const std::string strPath = folder->Path();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pHeld->folders.emplace(strPath, std::move(folder.value()));
    return strPath;
}

// The folder or the lock leaves the map under the mutex and is removed from the disk outside it:
// removing a folder's files can wait on the disk (a file system mounted with discard trims each
// file's blocks on the spot), and the other job threads must not wait with it.
void CFileSystemJobHost::RemovePrivateFolder(const std::string& strFolder)
{
    std::map<std::string, fs::CPrivateFolder>::node_type folder;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        folder = m_pHeld->folders.extract(strFolder);
    }
    // Its destructor removes it with its tree.
}

bool CFileSystemJobHost::LockOutputArchive(const std::string& strArchive, FileFailure& failure)
{
    auto lock = fs::CFileLock::TryAcquire(fs::CFileLock::LockPathFor(strArchive));
    if (!lock)
    {
        failure = FailureOf(lock.error());
        return false;
    }
    std::lock_guard<std::mutex> guard(m_mutex);
    m_pHeld->locks.emplace(strArchive, std::move(lock.value()));
    return true;
}

void CFileSystemJobHost::UnlockOutputArchive(const std::string& strArchive)
{
    std::map<std::string, fs::CFileLock>::node_type lock;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        lock = m_pHeld->locks.extract(strArchive);
    }
    // Its destructor releases it and removes the lock file.
}

FileFailure CFileSystemJobHost::PlaceFile(const std::string& strFrom, const std::string& strTo,
                                          const std::vector<std::string>& keep)
{
    if (auto target = fs::LinkInfo(strTo))
    {
        if (target->kind == fs::FileKind::SymbolicLink)
            return {FileProblem::SymbolicLink, 0, strTo + " is a symbolic link"};
        if (target->kind != fs::FileKind::Regular)
            return {FileProblem::NotRegularFile, 0, strTo + " is not a regular file"};
        // An archive of the run named like a member's conversion ("vyn_kis.qx3" in the output
        // folder) is input, not an old output: replacing it would lose the archive.
        for (const std::string& archive : keep)
        {
            if (fs::IsSameFile(strTo, archive))
                return {FileProblem::Other, 0,
                        strTo + " is an archive of this run; it was left alone"};
        }
    }
    // On the disk before it has its name; a link that appeared since the look above is replaced,
    // its target left alone.
    if (fs::Status placed = fs::MoveIntoPlace(strFrom, strTo); !placed)
        return FailureOf(placed.error());
    return {};
}

void CFileSystemJobHost::Pause(unsigned nMilliseconds)
{
    Sleep(nMilliseconds);
}

} // namespace tovra::core
