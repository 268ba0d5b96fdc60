// Encoder round trips: the input is compressed with -lh5-, -lh6- and -lh7- by the optimal parse
// and decoded again by liblhasa's decoder and by the tests' strict decoder, which refuses
// whatever the strictest reader refuses; any difference or refusal is a crash. The stream made
// on two threads must be the one made on this thread alone, and the lazy parse's stream must
// decode too.
//
// The low four bits of the first byte choose how often the rest is repeated (1 to 16 times), so
// that short inputs also reach long matches, several blocks and the window's edge; the high four
// bits choose the segment size (3000 to 24000 bytes, or the default), so that matches cross
// segments and the segments' bit strings are joined at every bit offset.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "LhEncoder.h"
#include "LhasaReference.h"
#include "StrictDecoder.h"
#include "WorkerPool.h"

namespace
{

void Check(const tovra::lha::MethodParameters& parameters, const std::vector<std::uint8_t>& input,
           const std::vector<std::uint8_t>& stream)
{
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

void RoundTrip(tovra::lha::Method method, const std::vector<std::uint8_t>& input,
               std::size_t segmentSize)
{
    static tovra::lha::CWorkerPool pool(2);
    const tovra::lha::MethodParameters& parameters = tovra::lha::ParametersOf(method);
    tovra::lha::EncodeOptions options;
    options.segmentSize = segmentSize;
    const std::vector<std::uint8_t> stream =
        tovra::lha::EncodeBuffer(parameters, input.data(), input.size(), options);
    Check(parameters, input, stream);
    options.pPool = &pool;
    if (tovra::lha::EncodeBuffer(parameters, input.data(), input.size(), options) != stream)
    {
        std::fprintf(stderr, "%s: the stream depends on the threads\n", parameters.id);
        std::abort();
    }
    Check(parameters, input, tovra::lha::EncodeBufferFast(parameters, input.data(), input.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
    {
        return 0;
    }
    const unsigned repeats  = 1U + (data[0] & 0x0FU);
    const unsigned sizeBits = data[0] >> 4U;
    const std::size_t segmentSize =
        sizeBits >= 12 ? tovra::lha::kSegmentSize : std::size_t{3000} << (sizeBits % 4);
    std::vector<std::uint8_t> input;
    input.reserve((size - 1) * repeats);
    for (unsigned r = 0; r < repeats; ++r)
    {
        input.insert(input.end(), data + 1, data + size);
    }
    for (tovra::lha::Method method :
         {tovra::lha::Method::Lh5, tovra::lha::Method::Lh6, tovra::lha::Method::Lh7})
    {
        RoundTrip(method, input, segmentSize);
    }
    return 0;
}
