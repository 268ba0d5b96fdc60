// The converter of the program: the exports of libTovra.so, bound at load time.
// Its own conversions, side by side and with their reasons, go through the library's internal
// entry point, which is the same code without the process-wide window registration.
#include <atomic>

#include "tovra/convert/ConvertFile.h"
#include "tovra/core/ProgressRun.h"
#include "tovra/fs/File.h"
#include "tovra/libTovra.h"

namespace tovra::core
{

namespace
{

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
        return ::ConvertQx2ToQx3(nFileType, strQx3Path.c_str(), strQx2Path.c_str());
    }
    int ConvertQx3ToQx2(int nFileType, const std::string& strQx3Path,
                        const std::string& strQx2Path) override
    {
        return ::ConvertQx3ToQx2(nFileType, strQx3Path.c_str(), strQx2Path.c_str());
    }
    ConversionResult ConvertFile(int nDirection, const std::string& strInput,
                                 const std::string& strOutput,
                                 const std::function<bool()>& shouldStop,
                                 const LineReport& onLine) override
    {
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
        // The library takes paths in the system code page, ours are UTF-8.
        const fs::Result<std::string> input  = fs::SystemCodePagePath(strInput);
        const fs::Result<std::string> output = fs::SystemCodePagePath(strOutput);
        ConversionResult result;
        if (!input || !output)
        {
            result.nResult = 0;
            result.nErrno  = !input ? input.error().code : output.error().code;
            result.problem =
                !input ? ConversionProblem::InputOpenFailed : ConversionProblem::OutputOpenFailed;
            return result;
        }
        const convert::ConvertResult converted =
            convert::ConvertFile(kNoFileType, nDirection != 0 ? Direction::ToQx3 : Direction::ToQx2,
                                 input->c_str(), output->c_str(), options);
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
