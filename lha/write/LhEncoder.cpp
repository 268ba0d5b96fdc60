// The method table and the member encoder.
#include "LhEncoder.h"

namespace tovra::lha
{
namespace
{

constexpr MethodParameters kMethodTable[] = {
    {Method::Lh0, "-lh0-",  0,  0, 0},
    {Method::Lh5, "-lh5-", 13, 14, 4},
    {Method::Lh6, "-lh6-", 15, 16, 5},
    {Method::Lh7, "-lh7-", 16, 17, 5},
};

} // namespace

const MethodParameters& ParametersOf(Method method)
{
    for (const MethodParameters& row : kMethodTable)
    {
        if (row.method == method)
        {
            return row;
        }
    }
    return kMethodTable[0];
}

Status EncodeMember(const MethodParameters& /*parameters*/, std::FILE* /*source*/,
                    const std::filesystem::path& /*sourcePath*/, std::FILE* /*out*/,
                    std::uint64_t /*total*/, const std::function<bool()>& /*shouldStop*/,
                    const std::function<void(std::uint64_t, std::uint64_t)>& /*onProgress*/,
                    EncodeResult& result)
{
    // The compressor follows; until then every member is stored.
    result            = EncodeResult{};
    result.bAbandoned = true;
    return Status::Ok();
}

std::vector<std::uint8_t> EncodeBuffer(const MethodParameters& /*parameters*/, const void* /*data*/,
                                       std::size_t /*size*/)
{
    return {};
}

} // namespace tovra::lha
