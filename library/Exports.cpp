// The three exports of libTovra. They are the library's only global symbols: everything else is in
// namespace tovra and hidden. No exception leaves them.
#include "tovra/libTovra.h"

#include "LineDriver.h"

extern "C"
{

    TOVRA_API int TOVRA_CALL ConvertQx2ToQx3(int nFileType, const char* pszQx3Path,
                                             const char* pszQx2Path)
    {
        try
        {
            return tovra::ResultOf(
                tovra::ConvertFile(tovra::Direction::ToQx3, nFileType, pszQx2Path, pszQx3Path)
                    .status);
        }
        catch (...)
        {
            return 0;
        }
    }

    TOVRA_API int TOVRA_CALL ConvertQx3ToQx2(int nFileType, const char* pszQx3Path,
                                             const char* pszQx2Path)
    {
        try
        {
            return tovra::ResultOf(
                tovra::ConvertFile(tovra::Direction::ToQx2, nFileType, pszQx3Path, pszQx2Path)
                    .status);
        }
        catch (...)
        {
            return 0;
        }
    }

    TOVRA_API HWND TOVRA_CALL SetProgressMessage(HWND hWnd, UINT nMsg)
    {
        tovra::SetProgressRegistration(hWnd, nMsg);
        return hWnd;
    }

#if defined(_WIN32)
    // The library's entry routine: nothing to set up or tear down for any reason.
    BOOL APIENTRY DllMain(HMODULE, DWORD, LPVOID)
    {
        return TRUE;
    }
#endif

} // extern "C"
