// The few POSIX calls that the portable test programs use, for their Windows builds. Included
// ahead of every source of those programs (-include), never by the code under test.
#ifndef TOVRA_TESTS_WINDOWS_POSIX_SHIM_H
#define TOVRA_TESTS_WINDOWS_POSIX_SHIM_H

#ifdef __cplusplus
extern "C"
{
#endif

    // Replaces the trailing XXXXXX of pszTemplate and makes that folder, as POSIX mkdtemp does.
    // Returns pszTemplate, or null with errno set.
    char* mkdtemp(char* pszTemplate);

#ifdef __cplusplus
}
#endif

#endif // TOVRA_TESTS_WINDOWS_POSIX_SHIM_H
