// The three exports of libTovra. They are the library's only global symbols: everything else is in
// namespace tovra and hidden. No exception leaves them.
#include "tovra/libTovra.h"

#include "Progress.h"
#include "tovra/convert/ConvertFile.h"

namespace
{

// One conversion with the reports to the process-wide registration.
int Convert(int nFileType, tovra::Direction direction, const char* pszInput, const char* pszOutput)
{
    try
    {
        tovra::convert::ConvertOptions options;
        options.onLine = [](std::uint64_t nLine, std::uint32_t nEstimate) {
            return tovra::ReportProgress(nLine, nEstimate) != 0;
        };
        return tovra::convert::ResultOf(
            tovra::convert::ConvertFile(nFileType, direction, pszInput, pszOutput, options).status);
    }
    catch (...)
    {
        return 0;
    }
}

} // namespace

extern "C"
{

    TOVRA_API int TOVRA_CALL ConvertQx2ToQx3(int nFileType, const char* pszQx3Path,
                                             const char* pszQx2Path)
    {
        return Convert(nFileType, tovra::Direction::ToQx3, pszQx2Path, pszQx3Path);
    }

    TOVRA_API int TOVRA_CALL ConvertQx3ToQx2(int nFileType, const char* pszQx3Path,
                                             const char* pszQx2Path)
    {
        return Convert(nFileType, tovra::Direction::ToQx2, pszQx3Path, pszQx2Path);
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
