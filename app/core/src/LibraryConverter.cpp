// The converter of the program: the exports of libTovra.so, bound at load time.
#include "tovra/core/ProgressRun.h"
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
};

} // namespace

std::unique_ptr<IConverter> MakeLibraryConverter()
{
    return std::make_unique<CLibraryConverter>();
}

} // namespace tovra::core
