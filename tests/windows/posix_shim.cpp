/*
 * Creates uniquely named folders for the test programs: the template's last six characters become
 * base-36 digits of a number seeded from tick count and process id, and _mkdir itself tells
 * whether the name was free.
 */
#include "posix_shim.h"

#include <cerrno>
#include <cstring>
#include <direct.h>
#include <windows.h>

extern "C" char* mkdtemp(char* pszTemplate)
{
    const std::size_t nLength = std::strlen(pszTemplate);
    if (nLength < 6 || std::strcmp(pszTemplate + nLength - 6, "XXXXXX") != 0)
    {
        errno = EINVAL;
        return nullptr;
    }
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    unsigned long long nSeed    = GetTickCount64() ^ (GetCurrentProcessId() * 2654435761ULL);
    for (int nTry = 0; nTry < 1000; ++nTry)
    {
        unsigned long long n = nSeed + static_cast<unsigned long long>(nTry) * 7919ULL;
        for (std::size_t i = nLength - 6; i < nLength; ++i)
        {
            pszTemplate[i] = kDigits[n % 36];
            n /= 36;
        }
        if (_mkdir(pszTemplate) == 0)
        {
            return pszTemplate;
        }
        // Only a taken name earns another try; other errors keep _mkdir's errno.
        if (errno != EEXIST)
        {
            return nullptr;
        }
    }
    errno = EEXIST;
    return nullptr;
}
