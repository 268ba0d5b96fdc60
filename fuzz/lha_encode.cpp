// Encoder round trips: the input is compressed with -lh5-, -lh6- and -lh7- and decoded again by
// liblhasa's decoder and by the tests' strict decoder, which refuses whatever the strictest
// reader refuses; any difference or refusal is a crash.
//
// The first byte chooses how often the rest is repeated (1 to 16 times), so that short inputs
// also reach long matches, several blocks and the window's edge.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "LhEncoder.h"
#include "LhasaReference.h"
#include "StrictDecoder.h"

namespace
{

void RoundTrip(tovra::lha::Method method, const std::vector<std::uint8_t>& input)
{
    const tovra::lha::MethodParameters& parameters = tovra::lha::ParametersOf(method);
    const std::vector<std::uint8_t> stream =
        tovra::lha::EncodeBuffer(parameters, input.data(), input.size());
    const auto output = tovra::lha::test::LhasaDecode(parameters.id, stream, input.size());
    if (!output || *output != input)
    {
        std::abort();
    }
    std::vector<std::uint8_t> strict;
    const std::string reason = tovra::lha::test::StrictDecode(
        stream, input.size(), parameters.dictionaryBits, parameters.positionSymbols,
        parameters.positionCountBits, strict);
    if (!reason.empty() || strict != input)
    {
        std::fprintf(stderr, "%s: %s\n", parameters.id, reason.c_str());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
    {
        return 0;
    }
    const unsigned repeats = 1U + (data[0] & 0x0FU);
    std::vector<std::uint8_t> input;
    input.reserve((size - 1) * repeats);
    for (unsigned r = 0; r < repeats; ++r)
    {
        input.insert(input.end(), data + 1, data + size);
    }
    for (tovra::lha::Method method :
         {tovra::lha::Method::Lh5, tovra::lha::Method::Lh6, tovra::lha::Method::Lh7})
    {
        RoundTrip(method, input);
    }
    return 0;
}
