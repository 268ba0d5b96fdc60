// The file calls of a conversion: POSIX, and the C runtime's low-level calls on Windows.
#include "FileAccess.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <sys/types.h>

#if defined(_WIN32)
#include "win/SameFile.h"

#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tovra
{
namespace
{

#if defined(_WIN32)
using StatBuffer = struct _stat64;
int StatPath(const char* pszPath, StatBuffer& status)
{
    return ::_stat64(pszPath, &status);
}
int StatFd(int nFd, StatBuffer& status)
{
    return ::_fstat64(nFd, &status);
}
bool IsRegular(const StatBuffer& status)
{
    return (status.st_mode & _S_IFMT) == _S_IFREG;
}
#else
using StatBuffer = struct stat;
int StatPath(const char* pszPath, StatBuffer& status)
{
    return ::stat(pszPath, &status);
}
int StatFd(int nFd, StatBuffer& status)
{
    return ::fstat(nFd, &status);
}
bool IsRegular(const StatBuffer& status)
{
    return S_ISREG(status.st_mode);
}
#endif

FileIdentity IdentityOf(const StatBuffer& status)
{
    FileIdentity identity;
    identity.nDevice = static_cast<std::uint64_t>(status.st_dev);
    identity.nInode  = static_cast<std::uint64_t>(status.st_ino);
    // The C runtime on Windows gives no file numbers: two files are then never known to be one.
#if defined(_WIN32)
    identity.bKnown = false;
#else
    identity.bKnown = true;
#endif
    return identity;
}

FileIdentity IdentityOfPath(const char* pszPath)
{
    StatBuffer status{};
    return StatPath(pszPath, status) == 0 ? IdentityOf(status) : FileIdentity{};
}

int CloseFd(int nFd)
{
#if defined(_WIN32)
    return ::_close(nFd);
#else
    return ::close(nFd);
#endif
}

} // namespace

// ---- Input --------------------------------------------------------------------------------------

CInputFile::~CInputFile()
{
    Close();
}

OpenResult CInputFile::Open(const char* pszPath)
{
    Close();
#if defined(_WIN32)
    m_nFd = ::_open(pszPath, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
#else
    m_nFd = ::open(pszPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
#endif
    if (m_nFd < 0)
    {
        m_nErrno = errno;
#if defined(_WIN32)
        // Windows refuses to open a folder as a file with "access denied": say what it is.
        struct _stat64 folder
        {
        };
        if (m_nErrno == EACCES && ::_stat64(pszPath, &folder) == 0 &&
            (folder.st_mode & _S_IFMT) == _S_IFDIR)
        {
            m_nErrno = EISDIR;
            return OpenResult::NotRegular;
        }
#endif
        return OpenResult::Failed;
    }
    StatBuffer status{};
    if (StatFd(m_nFd, status) != 0)
    {
        m_nErrno = errno;
        Close();
        return OpenResult::Failed;
    }
    if (!IsRegular(status))
    {
        m_nErrno = (status.st_mode & S_IFMT) == S_IFDIR ? EISDIR : EINVAL;
        Close();
        return OpenResult::NotRegular;
    }
#if !defined(_WIN32)
    // Reading a regular file never waits anyway; clear the flag so that reads behave as usual.
    const int nFlags = ::fcntl(m_nFd, F_GETFL);
    if (nFlags != -1)
    {
        ::fcntl(m_nFd, F_SETFL, nFlags & ~O_NONBLOCK);
    }
#endif
    m_nSize    = status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
    m_identity = IdentityOf(status);
    return OpenResult::Opened;
}

long long CInputFile::Read(char* pData, std::size_t nSize)
{
    for (;;)
    {
#if defined(_WIN32)
        const int nChunk      = nSize > (1u << 30) ? (1 << 30) : static_cast<int>(nSize);
        const long long nRead = ::_read(m_nFd, pData, static_cast<unsigned>(nChunk));
#else
        const long long nRead = ::read(m_nFd, pData, nSize);
#endif
        if (nRead >= 0)
        {
            return nRead;
        }
        if (errno != EINTR)
        {
            m_nErrno = errno;
            return -1;
        }
    }
}

bool CInputFile::IsSameFileAs(const char* pszPath) const
{
#if defined(_WIN32)
    // The C runtime gives no file numbers there; the system's volume serial and file index do.
    return m_nFd >= 0 && win::IsSameFileAsDescriptor(m_nFd, pszPath);
#else
    return m_identity.SameAs(IdentityOfPath(pszPath));
#endif
}

void CInputFile::Close()
{
    if (m_nFd >= 0)
    {
        CloseFd(m_nFd);
        m_nFd = -1;
    }
}

// ---- Output -------------------------------------------------------------------------------------

COutputFile::~COutputFile()
{
    Discard();
}

bool COutputFile::Open(const char* pszPath)
{
    Discard();
#if defined(_WIN32)
    m_nFd = ::_open(pszPath, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                    _S_IREAD | _S_IWRITE);
#else
    // Emptied by ftruncate only when it holds bytes: truncating a file that is already empty
    // (a temporary name made for the output, say) makes ext4 write the whole new file back when
    // it is closed, which costs as much as a large part of the conversion.
    m_nFd = ::open(pszPath, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
#endif
    if (m_nFd < 0)
    {
        m_nErrno = errno;
        return false;
    }
    m_pszPath = pszPath;
    StatBuffer status{};
    const bool bKnown = StatFd(m_nFd, status) == 0;
    m_bRegular        = bKnown && IsRegular(status);
    m_identity        = bKnown ? IdentityOf(status) : FileIdentity{};
#if !defined(_WIN32)
    const bool bEmpty = m_bRegular && status.st_size == 0;
    if (!bEmpty && (m_bRegular || !bKnown) && ::ftruncate(m_nFd, 0) != 0 &&
        (m_bRegular || errno != EINVAL))
    {
        m_nErrno = errno;
        CloseFd(m_nFd);
        m_nFd     = -1;
        m_pszPath = nullptr;
        return false;
    }
#endif
    m_bReserving = m_bRegular;
    m_bReserved  = false;
    m_nWritten   = 0;
    m_nReserved  = 0;
    return true;
}

bool COutputFile::Write(const char* pData, std::size_t nSize)
{
    while (nSize != 0)
    {
#if defined(_WIN32)
        const unsigned nChunk    = nSize > (1u << 30) ? (1u << 30) : static_cast<unsigned>(nSize);
        const long long nWritten = ::_write(m_nFd, pData, nChunk);
#else
        const long long nWritten = ::write(m_nFd, pData, nSize);
#endif
        if (nWritten < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            m_nErrno = errno;
            return false;
        }
        if (nWritten == 0)
        {
            m_nErrno = EIO;
            return false;
        }
        pData += nWritten;
        nSize -= static_cast<std::size_t>(nWritten);
        m_nWritten += static_cast<std::uint64_t>(nWritten);
    }
    if (m_bReserving)
    {
        ReserveAhead();
    }
    return true;
}

void COutputFile::ReserveAhead()
{
#if defined(__linux__)
    if (m_nWritten < m_nReserveFrom || m_nWritten < m_nReserved)
    {
        return;
    }
    m_bReserved = true;
    if (::fallocate(m_nFd, 0, static_cast<off_t>(m_nWritten), static_cast<off_t>(m_nReserveStep)) !=
        0)
    {
        m_bReserving = false; // not supported here, or no room: write without
        return;
    }
    m_nReserved = m_nWritten + m_nReserveStep;
#else
    m_bReserving = false;
#endif
}

bool COutputFile::Commit()
{
    if (m_nFd < 0)
    {
        return false;
    }
#if !defined(_WIN32)
    // A reservation beyond what was written is given back.
    if (m_bReserved && ::ftruncate(m_nFd, static_cast<off_t>(m_nWritten)) != 0)
    {
        m_nErrno = errno;
        Discard();
        return false;
    }
#endif
    const int nFd = m_nFd;
    m_nFd         = -1;
    if (CloseFd(nFd) != 0)
    {
        m_nErrno = errno; // a delayed write error: the file is not whole
        RemoveIfStillOurs();
        return false;
    }
    m_pszPath = nullptr;
    return true;
}

void COutputFile::Discard()
{
    if (m_nFd < 0)
    {
        return;
    }
    CloseFd(m_nFd);
    m_nFd = -1;
    RemoveIfStillOurs();
}

void COutputFile::RemoveIfStillOurs()
{
    // Only a regular file, and only while the path still names the file that was written: a
    // device or FIFO stays, and so does a file that replaced ours meanwhile.
    if (m_bRegular && (!m_identity.bKnown || m_identity.SameAs(IdentityOfPath(m_pszPath))))
    {
        std::remove(m_pszPath);
    }
    m_pszPath = nullptr;
}

} // namespace tovra
