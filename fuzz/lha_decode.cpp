// libFuzzer target for our -lh5-/-lh6-/-lh7- decoder against liblhasa's, on the same bytes.
//
// The first byte chooses the method (bits 0-1) and the mode (bit 7); the next three bytes give
// the original size (up to 256 KiB). In the raw mode the rest is taken as a compressed stream: our
// decoder must not crash, and whenever it accepts the stream, liblhasa must deliver the same
// bytes. In the encoded mode the rest is data, compressed by our encoder first, so that the
// decoders meet sound streams too: ours must give back the data, and lhasa the same.
#include <lhasa.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "LhDecoder.h"
#include "LhEncoder.h"
#include "LhasaReference.h"

namespace
{

using namespace tovra::lha;
using Bytes = std::vector<std::uint8_t>;

Bytes LhasaDecode(const char* id, const Bytes& stream, std::size_t originalSize)
{
    auto decoded = tovra::lha::test::LhasaDecode(id, stream, originalSize);
    if (!decoded)
    {
        std::abort();
    }
    return std::move(*decoded);
}

const Method kMethods[] = {Method::Lh5, Method::Lh6, Method::Lh7, Method::Lh5};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
    {
        return 0;
    }
    const MethodParameters& parameters = ParametersOf(kMethods[data[0] & 3]);
    const LhMethod& method             = *FindLhMethod(parameters.id);
    const bool bEncoded                = (data[0] & 0x80) != 0;
    std::size_t originalSize =
        static_cast<std::size_t>(data[1] | (data[2] << 8) | ((data[3] & 3) << 16));
    const Bytes rest(data + 4, data + size);

    Bytes stream = rest;
    if (bEncoded)
    {
        stream       = EncodeBuffer(parameters, rest.data(), rest.size());
        originalSize = rest.size();
    }
    Bytes ours;
    const std::string reason =
        LhDecodeBuffer(method, stream.data(), stream.size(), originalSize, ours);
    if (bEncoded && (!reason.empty() || ours != rest))
    {
        std::abort(); // our decoder fails on our encoder's stream
    }
    if (!reason.empty())
    {
        if (reason.find("damaged data") != 0)
        {
            std::abort();
        }
        return 0;
    }
    if (ours.size() != originalSize || LhasaDecode(parameters.id, stream, originalSize) != ours)
    {
        std::abort(); // accepted, but not what lhasa gives
    }
    return 0;
}
