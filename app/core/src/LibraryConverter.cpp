// The converter of the program: the exports of libTovra.so, bound at load time.
// Its own conversions, side by side and with their reasons, go through the library's internal
// entry point, which is the same code without the process-wide window registration.
//
// On Windows the library opens its files by narrow paths in the system code page, while the
// program's paths are UTF-8 (the file layer widens them): each path is converted at this one
// place, right before the call, and a path with a character the code page does not have is
// refused with that reason instead of reaching a file of another name.
#include <atomic>

#include "tovra/convert/ConvertFile.h"
#include "tovra/core/ProgressRun.h"
#include "tovra/fs/File.h"
#include "tovra/libTovra.h"

namespace tovra::core
{

namespace
{

// The paths as the library's calls take them; false when one cannot be given.
bool LibraryPaths(const std::string& strFirst, const std::string& strSecond, std::string& strA,
                  std::string& strB)
{
    const fs::Result<std::string> first  = fs::SystemCodePagePath(strFirst);
    const fs::Result<std::string> second = fs::SystemCodePagePath(strSecond);
    if (!first || !second)
        return false;
    strA = *first;
    strB = *second;
    return true;
}

class CLibraryConverter final : public IConverter
{
  public:
    HWND SetProgressMessage(HWND hWnd, UINT nMsg) override
    {
        return ::SetProgressMessage(hWnd, nMsg);
    }
    int ConvertQx2ToQx3(int nFileType, const std::string& strQx3Path,
                        const std::string& strQx2Path) override
    {
        std::string strQx3, strQx2;
        if (!LibraryPaths(strQx3Path, strQx2Path, strQx3, strQx2))
            return 0;
        return ::ConvertQx2ToQx3(nFileType, strQx3.c_str(), strQx2.c_str());
    }
    int ConvertQx3ToQx2(int nFileType, const std::string& strQx3Path,
                        const std::string& strQx2Path) override
    {
        std::string strQx3, strQx2;
        if (!LibraryPaths(strQx3Path, strQx2Path, strQx3, strQx2))
            return 0;
        return ::ConvertQx3ToQx2(nFileType, strQx3.c_str(), strQx2.c_str());
    }
    ConversionResult ConvertFile(int nDirection, const std::string& strInput,
                                 const std::string& strOutput,
                                 const std::function<bool()>& shouldStop,
                                 const LineReport& onLine) override
    {
        ConversionResult result;
        std::string strInputPath, strOutputPath;
        if (!LibraryPaths(strInput, strOutput, strInputPath, strOutputPath))
        {
            result.problem = ConversionProblem::PathNotInCodePage;
            return result;
        }
        std::atomic<bool> cancel{false};
        convert::ConvertOptions options;
        options.pCancel = &cancel;
        if (shouldStop || onLine)
        {
            options.onLine = [&](std::uint64_t nLine, std::uint32_t nEstimate) {
                if (shouldStop && shouldStop())
                    cancel = true;
                else if (onLine)
                    onLine(nLine, nEstimate);
                return true;
            };
        }
        const convert::ConvertResult converted =
            convert::ConvertFile(kNoFileType, nDirection != 0 ? Direction::ToQx3 : Direction::ToQx2,
                                 strInputPath.c_str(), strOutputPath.c_str(), options);
        result.nResult  = convert::ResultOf(converted.status);
        result.nErrno   = converted.nErrno;
        result.bStopped = converted.status == convert::Status::Cancelled;
        result.problem  = ProblemOf(converted.status);
        return result;
    }

  private:
    static ConversionProblem ProblemOf(convert::Status status)
    {
        switch (status)
        {
        case convert::Status::Completed:
        case convert::Status::Stopped:
        case convert::Status::Cancelled:
            return ConversionProblem::None;
        case convert::Status::NoFileType:
            return ConversionProblem::NoFileType;
        case convert::Status::NoConverter:
            return ConversionProblem::NoConverter;
        case convert::Status::InputOpenFailed:
            return ConversionProblem::InputOpenFailed;
        case convert::Status::InputNotRegular:
            return ConversionProblem::InputNotRegular;
        case convert::Status::SameFile:
            return ConversionProblem::SameFile;
        case convert::Status::OutputOpenFailed:
            return ConversionProblem::OutputOpenFailed;
        case convert::Status::ReadFailed:
            return ConversionProblem::ReadFailed;
        case convert::Status::WriteFailed:
            return ConversionProblem::WriteFailed;
        }
        return ConversionProblem::Unknown;
    }
};

} // namespace

std::unique_ptr<IConverter> MakeLibraryConverter()
{
    return std::make_unique<CLibraryConverter>();
}

} // namespace tovra::core
