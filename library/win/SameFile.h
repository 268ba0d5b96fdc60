// Whether two names reach one file, on Windows. The C runtime's stat gives every file the inode
// number 0 there, so the test compares what the system itself identifies a file by: the volume
// serial number and the file index of an open handle.
#ifndef TOVRA_LIBRARY_WIN_SAMEFILE_H
#define TOVRA_LIBRARY_WIN_SAMEFILE_H

namespace tovra::win
{

// True when pszPath names the file open as descriptor nFd (a C runtime descriptor). False when
// they differ, or when either cannot be examined (no file at pszPath, for one).
[[nodiscard]] bool IsSameFileAsDescriptor(int nFd, const char* pszPath);

} // namespace tovra::win

#endif // TOVRA_LIBRARY_WIN_SAMEFILE_H
