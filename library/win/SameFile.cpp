#include "win/SameFile.h"

#include <io.h>
#include <windows.h>

namespace tovra::win
{
namespace
{

bool QueryIdentity(HANDLE hFile, BY_HANDLE_FILE_INFORMATION& info)
{
    return hFile != INVALID_HANDLE_VALUE && GetFileInformationByHandle(hFile, &info) != 0;
}

} // namespace

bool IsSameFileAsDescriptor(int nFd, const char* pszPath)
{
    BY_HANDLE_FILE_INFORMATION open{};
    // The descriptor's handle belongs to the C runtime: examined, never closed here.
    if (!QueryIdentity(reinterpret_cast<HANDLE>(_get_osfhandle(nFd)), open))
    {
        return false;
    }
    // No access beyond the attributes, every sharing mode: opening the name disturbs nobody, and
    // a folder opens too (FILE_FLAG_BACKUP_SEMANTICS).
    HANDLE hOther = CreateFileA(pszPath, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION other{};
    const bool bKnown = QueryIdentity(hOther, other);
    if (hOther != INVALID_HANDLE_VALUE)
    {
        CloseHandle(hOther);
    }
    return bKnown && open.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
           open.nFileIndexHigh == other.nFileIndexHigh && open.nFileIndexLow == other.nFileIndexLow;
}

} // namespace tovra::win
