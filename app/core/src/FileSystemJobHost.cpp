// The job's real file operations.
#include "tovra/core/JobHost.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <system_error>

#include "tovra/platform/window_messages.h"

namespace tovra::core
{

namespace
{

FileProblem ProblemOfErrno(int nErrno)
{
    switch (nErrno)
    {
    case ENOENT:
        return FileProblem::NotFound;
    case ENOTDIR:
        return FileProblem::NotAFolder;
    case EACCES:
    case EPERM:
    case EROFS:
        return FileProblem::AccessDenied;
    case ENOSPC:
    case EDQUOT:
        return FileProblem::NoSpace;
    case ELOOP:
        return FileProblem::SymbolicLink;
    case EWOULDBLOCK:
        return FileProblem::Busy;
    default:
        return FileProblem::Other;
    }
}

FileFailure SystemFailure(const std::string& strWhat, int nErrno)
{
    return {ProblemOfErrno(nErrno), nErrno,
            strWhat + ": " + std::error_code(nErrno, std::generic_category()).message()};
}

} // namespace

struct CFileSystemJobHost::Held
{
    std::map<std::string, int> locks; // output archive -> its lock file's descriptor
};

CFileSystemJobHost::CFileSystemJobHost() : m_pHeld(std::make_unique<Held>()) {}

CFileSystemJobHost::~CFileSystemJobHost()
{
    for (const auto& [archive, fd] : m_pHeld->locks)
    {
        ::unlink((archive + ".lock").c_str());
        ::close(fd);
    }
}

bool CFileSystemJobHost::DeleteFile(const std::string& strPath)
{
    return std::remove(strPath.c_str()) == 0;
}

FileFailure CFileSystemJobHost::CheckOutputFolder(const std::string& strFolder)
{
    struct stat st
    {
    };
    if (::stat(strFolder.c_str(), &st) != 0)
        return SystemFailure("cannot use the output folder " + strFolder, errno);
    if (!S_ISDIR(st.st_mode))
        return {FileProblem::NotAFolder, ENOTDIR, strFolder + " is not a folder"};
    if (::access(strFolder.c_str(), W_OK | X_OK) != 0)
        return SystemFailure("cannot write into the output folder " + strFolder, errno);
    return {};
}

void CFileSystemJobHost::RemoveStaleFiles(const std::string& strFolder)
{
    (void)strFolder;
}

std::string CFileSystemJobHost::MakePrivateFolder(const std::string& strNearFolder,
                                                  bool bElsewhereToo, FileFailure& failure)
{
    std::string near = strNearFolder;
    if (!near.empty() && near.back() != '/')
        near += '/';
    std::string folder = near + ".tovra-XXXXXX";
    if (::mkdtemp(folder.data()))
        return folder;
    failure = SystemFailure("cannot make a private folder in " +
                                (strNearFolder.empty() ? std::string(".") : strNearFolder),
                            errno);
    if (!bElsewhereToo)
        return {};
    const char* tmp  = std::getenv("TMPDIR");
    std::string base = (tmp && *tmp == '/') ? tmp : "/tmp";
    if (base.back() != '/')
        base += '/';
    folder = base + "tovra-XXXXXX";
    if (::mkdtemp(folder.data()))
    {
        failure = {};
        return folder;
    }
    return {};
}

void CFileSystemJobHost::RemovePrivateFolder(const std::string& strFolder)
{
    if (strFolder.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(strFolder, ec);
}

bool CFileSystemJobHost::LockOutputArchive(const std::string& strArchive, FileFailure& failure)
{
    const std::string lockPath = strArchive + ".lock";
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
    {
        failure = SystemFailure("cannot make the lock file " + lockPath, errno);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        failure         = SystemFailure("another run is writing " + strArchive, errno);
        failure.problem = FileProblem::Busy;
        ::close(fd);
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pHeld->locks[strArchive] = fd;
    return true;
}

void CFileSystemJobHost::UnlockOutputArchive(const std::string& strArchive)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_pHeld->locks.find(strArchive);
    if (it == m_pHeld->locks.end())
        return;
    ::unlink((strArchive + ".lock").c_str());
    ::close(it->second);
    m_pHeld->locks.erase(it);
}

FileFailure CFileSystemJobHost::PlaceFile(const std::string& strFrom, const std::string& strTo)
{
    struct stat st
    {
    };
    if (::lstat(strTo.c_str(), &st) == 0)
    {
        if (S_ISLNK(st.st_mode))
            return {FileProblem::SymbolicLink, 0, strTo + " is a symbolic link"};
        if (!S_ISREG(st.st_mode))
            return {FileProblem::NotRegularFile, 0, strTo + " is not a regular file"};
    }
    if (std::rename(strFrom.c_str(), strTo.c_str()) != 0)
        return SystemFailure("cannot put " + strTo + " in place", errno);
    return {};
}

void CFileSystemJobHost::Pause(unsigned nMilliseconds)
{
    Sleep(nMilliseconds);
}

} // namespace tovra::core
